#include "audio/vp/VpMemoryMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using zov::audio::vp::VpMemoryMap;

std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(VpMemoryMapTest, BlocksKeepTheirPageOffsetAndAGuardPage) {
  std::vector<std::uint8_t> a(100), b(100), c(5000), d(10);
  VpMemoryMap map;
  EXPECT_EQ(map.Map(a.data(), 100, 0), 0x1000000u);
  EXPECT_EQ(map.Map(b.data(), 100, 0), 0x1002000u);
  // 0xF00 + 5000 bytes reach into a third page; the next block follows its guard page.
  EXPECT_EQ(map.Map(c.data(), 5000, 0x12345F00), 0x1004F00u);
  EXPECT_EQ(map.Map(d.data(), 10, 0), 0x1008000u);

  // A freed gap is reused when the block fits; a bigger one goes to the end.
  map.Unmap(0x1002000);
  map.Unmap(0x1002001);  // no mapping starts there: nothing happens
  EXPECT_EQ(map.MappingCount(), 3u);
  EXPECT_EQ(map.Map(c.data(), 4097, 0), 0x100A000u);
  EXPECT_EQ(map.Map(b.data(), 50, 0x10), 0x1002010u);
}

TEST(VpMemoryMapTest, ReadsStayInsideOneMapping) {
  const std::vector<std::uint8_t> bytes = Counting(100);
  VpMemoryMap map;
  const std::uint32_t guest = map.Map(bytes.data(), 100, 0);

  std::vector<std::uint8_t> out(20, 0xEE);
  EXPECT_TRUE(map.Read(guest + 5, out.data(), 20));
  EXPECT_EQ(out, std::vector<std::uint8_t>(bytes.begin() + 5, bytes.begin() + 25));

  // Ten bytes before the end: ten copied, ten zeros, and a failure.
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_FALSE(map.Read(guest + 90, out.data(), 20));
  std::vector<std::uint8_t> expected(bytes.begin() + 90, bytes.end());
  expected.resize(20, 0);
  EXPECT_EQ(out, expected);

  for (std::uint32_t outside : {guest - 1, guest + 100, guest + 0x1000, 0u, 0xFFFFFFF0u}) {
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_FALSE(map.Read(outside, out.data(), 20)) << std::hex << outside;
    EXPECT_EQ(out, std::vector<std::uint8_t>(20, 0)) << std::hex << outside;
  }
}

TEST(VpMemoryMapTest, FullAddressSpaceRefusesTheMapping) {
  std::uint8_t byte = 0;
  VpMemoryMap map(0xFFFFE000u);
  EXPECT_EQ(map.Map(&byte, 1, 0), 0xFFFFE000u);
  EXPECT_EQ(map.Map(&byte, 1, 0), 0u);
  EXPECT_EQ(map.MappingCount(), 1u);
}

}  // namespace
