#include "app/SaveBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/HostSaveStorage.h"
#include "app/MemorySaveStorage.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace zov::game::app;
using zov::fixtures::ReadFileBytes;
using zov::fixtures::TempDir;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Stores a file of exactly these bytes in a new save and gives its path.
std::string Store(SaveStorage& storage, const std::wstring& name, const Bytes& bytes) {
  std::string root;
  EXPECT_EQ(storage.CreateSaveGame(name, OpenAlways, root), 0u);
  const std::uint32_t h = storage.CreateFile(root + "Zentrova.dat", CreateAlways);
  EXPECT_TRUE(storage.WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0xE0230));
  EXPECT_TRUE(storage.CloseHandle(h));
  return root + "Zentrova.dat";
}

TEST(SaveBlockTest, BlocksRoundTrip) {
  MemorySaveStorage storage;
  for (std::size_t size : {0u, 1u, 120u, 532u, 4072u}) {
    const Bytes payload = Pattern(size);
    Bytes block;
    ASSERT_TRUE(BuildSaveBlock(storage, payload, block)) << size;
    ASSERT_EQ(block.size(), SaveBlockSize);
    EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24, static_cast<int>(size));
    for (std::size_t i = 4 + size; i < SaveBlockSignedSize; ++i) ASSERT_EQ(block[i], 0) << size << " at " << i;
    EXPECT_TRUE(VerifySaveBlock(storage, block));

    Bytes loaded = {9};
    EXPECT_EQ(LoadSaveBlock(storage, Store(storage, L"S", block), loaded), SaveBlockLoad::Loaded) << size;
    EXPECT_EQ(loaded, payload);
  }
  Bytes block = {1};
  EXPECT_FALSE(BuildSaveBlock(storage, Pattern(4073), block));
  EXPECT_TRUE(block.empty());
}

TEST(SaveBlockTest, DamagedBlocksAreNeverLoaded) {
  MemorySaveStorage storage;
  Bytes good;
  ASSERT_TRUE(BuildSaveBlock(storage, Pattern(532), good));

  std::vector<std::pair<std::string, Bytes>> damaged;
  for (std::size_t at : {0u, 4u, 535u, 536u, 4075u, 4076u, 4095u}) {
    Bytes bytes = good;
    bytes[at] ^= 0x01;
    damaged.emplace_back("flipped byte " + std::to_string(at), bytes);
  }
  damaged.emplace_back("4095 bytes", Bytes(good.begin(), good.end() - 1));
  damaged.emplace_back("4097 bytes", [&] { Bytes b = good; b.push_back(0); return b; }());
  damaged.emplace_back("empty", Bytes());
  // Signed correctly, but the length runs into the digest.
  for (std::uint32_t length : {4073u, 4092u, 0xFFFFFFFFu}) {
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    ASSERT_TRUE(SignSaveBlock(storage, bytes));
    ASSERT_TRUE(VerifySaveBlock(storage, bytes));
    damaged.emplace_back("length " + std::to_string(length), bytes);
  }
  for (const auto& [what, bytes] : damaged) {
    Bytes payload = {9};
    EXPECT_EQ(LoadSaveBlock(storage, Store(storage, L"S", bytes), payload), SaveBlockLoad::Damaged) << what;
    EXPECT_TRUE(payload.empty()) << what;
  }

  Bytes payload;
  EXPECT_EQ(LoadSaveBlock(storage, "U:\\000000000001\\Options.dat", payload), SaveBlockLoad::NotFound);
  Bytes raw;
  EXPECT_EQ(ReadSaveBlock(storage, "U:\\000000000001\\Options.dat", raw), SaveBlockNotFound);
  EXPECT_EQ(ReadSaveBlock(storage, Store(storage, L"S", Bytes(100)), raw), SaveBlockWrongSize);
  EXPECT_EQ(ReadSaveBlock(storage, Store(storage, L"S", good), raw), SaveBlockRead);
  EXPECT_EQ(raw, good);
}

TEST(SaveBlockTest, DigestAgreesWithSha1sum) {
  TempDir dir;
  HostSaveStorage storage(dir.Path());
  for (std::size_t size : {0u, 532u, 4072u}) {
    Bytes block;
    ASSERT_TRUE(BuildSaveBlock(storage, Pattern(size), block));
    Store(storage, L"Game " + std::to_wstring(size), block);
  }
  int checked = 0;
  for (const SaveContainer& save : storage.Containers()) {
    const fs::path file = dir.Path() / save.id / "Zentrova.dat";
    const std::vector<unsigned char> bytes = ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), SaveBlockSize);
    const std::string command = "head -c 4076 '" + file.string() + "' | sha1sum";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ASSERT_EQ(pclose(pipe), 0);
    std::string stored;
    char digit[3];
    for (std::size_t i = SaveBlockSignedSize; i < SaveBlockSize; ++i) {
      std::snprintf(digit, sizeof digit, "%02x", bytes[i]);
      stored += digit;
    }
    EXPECT_EQ(std::string(line, 40), stored) << save.id;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
