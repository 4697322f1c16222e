/*
 * Exercises an executable code buffer from the outside: tests add bytes, then call the returned
 * pointers, read the page permissions from the kernel or compare epochs. The epoch is how a caller
 * learns that earlier pointers are gone, since it rises by one when the buffer starts over.
 */
#include "audio/dsp/DspCodeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace zov::audio::dsp {
namespace {

// The permissions of the mapping holding `address`, as /proc/self/maps gives them ("r-xp").
std::string PermissionsAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto at = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    unsigned long long low = 0, high = 0;
    char permissions[8] = {};
    // The end address in the maps file is exclusive, hence `at < high`. %7s leaves room for the
    // terminator in the 8 bytes.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &low, &high, permissions) == 3 && at >= low && at < high)
      return permissions;
  }
  return "";
}

#if defined(__x86_64__)
TEST(DspCodeBuffer, CodeRunsFromMemoryNeverWritableAndExecutable) {
  DspCodeBuffer buffer(8192);
  const uint8_t returns42[] = {0xB8, 42, 0, 0, 0, 0xC3};  // mov eax, 42; ret
  const uint8_t returns7[] = {0xB8, 7, 0, 0, 0, 0xC3};
  const void* first = buffer.Add(returns42, sizeof returns42);
  // Both pieces are added before either runs, so the call through `first` also shows that a later
  // Add leaves earlier code intact.
  const void* second = buffer.Add(returns7, sizeof returns7);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(const_cast<void*>(first))(), 42);
  EXPECT_EQ(reinterpret_cast<int (*)()>(const_cast<void*>(second))(), 7);
  EXPECT_EQ(PermissionsAt(first).substr(0, 3), "r-x");
}
#endif

TEST(DspCodeBuffer, StartsOverWhenFullAndRefusesWhatNeverFits) {
  DspCodeBuffer buffer(4096);
  // Four pieces take 3600 of the 4096 bytes; a fifth would need 4500.
  const std::string piece(900, '\xC3');
  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
  const uint64_t epoch = buffer.Epoch();
  const void* first = buffer.Add(bytes, piece.size());
  for (int i = 0; i < 3; ++i) ASSERT_NE(buffer.Add(bytes, piece.size()), nullptr);
  EXPECT_EQ(buffer.Epoch(), epoch);
  // The fifth piece does not fit: everything before it is gone, and it lands at the start.
  EXPECT_EQ(buffer.Add(bytes, piece.size()), first);
  EXPECT_EQ(buffer.Epoch(), epoch + 1);
  EXPECT_EQ(buffer.Add(bytes, buffer.Capacity()), nullptr);
}

}  // namespace
}  // namespace zov::audio::dsp
