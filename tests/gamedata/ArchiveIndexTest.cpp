#include "gamedata/ArchiveIndex.h"

#include "tests/fixtures/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zov::fixtures::ArchiveBuilder;
using zov::platform::ArchiveIndex;
using Bytes = std::vector<std::uint8_t>;

struct Found {
  bool found;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

Found Lookup(const Bytes& block, const std::string& name) {
  Found f{false};
  f.found = ArchiveIndex::FindInBlock(block, name, f.offset, f.size);
  return f;
}

TEST(ArchiveIndexTest, FindsMembersByPath) {
  ArchiveBuilder builder;
  builder.AddFile("levels\\level1\\Scene.nif", Bytes(5, 1));
  builder.AddFile("levels\\level1\\sky.nif", Bytes(3, 2));
  builder.AddFile("levels\\level2\\Scene.nif", Bytes(7, 3));
  builder.AddFile("Menu\\front.nif", Bytes(2, 4));
  builder.AddFile("abcd", Bytes(9, 5));
  builder.AddFile("empty.txt", {});
  const Bytes archive = builder.Build();
  const Bytes block(archive.begin(), archive.begin() + (archive[0] | archive[1] << 8));

  struct Member {
    std::string name;
    std::uint32_t size;
    std::uint8_t fill;
  };
  const Member found[] = {
      {"levels\\level1\\scene.nif", 5, 1},
      {"Levels/LEVEL1/SCENE.NIF", 5, 1},  // a lower-case first letter is stored for "levels"
      {"levels/level1/sky.nif", 3, 2},
      {"levels\\level2\\scene.nif", 7, 3},
      {"ABCD", 9, 5},                     // file names ignore case throughout
      {"empty.txt", 0, 0},
  };
  for (const auto& [name, size, fill] : found) {
    SCOPED_TRACE(name);
    const Found f = Lookup(block, name);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.size, size);
    ASSERT_LE(std::uint64_t{f.offset} + f.size, archive.size());
    EXPECT_EQ(Bytes(archive.begin() + f.offset, archive.begin() + f.offset + size), Bytes(size, fill));
  }
  const char* missing[] = {
      "menu\\front.nif",       // stored first byte 'M': folders match their first letter only in lower case
      "levels\\level3\\scene.nif",
      "levels\\level1",        // a folder is not a member
      "levels",
      "scene.nif",             // members are found only under their folders
      "abc",
      "abcde",
      "levels\\\\level1\\scene.nif",
      "",
  };
  for (const char* name : missing) EXPECT_FALSE(Lookup(block, name).found) << name;
  EXPECT_FALSE(Lookup(block, std::string(256, 'a')).found);
}

// Damaged directory blocks end the search with "not found", never a hang or a read past the block.
TEST(ArchiveIndexTest, DamagedBlocksAreNotFound) {
  const Bytes child = ArchiveBuilder::FileRecord("x", 1, 0);
  auto folder = [&](std::int32_t length) {
    Bytes r = ArchiveBuilder::FolderRecordHead("d", length);
    r.insert(r.end(), child.begin(), child.end());
    return r;
  };
  Bytes noNul = ArchiveBuilder::Block({child});
  noNul.resize(5);
  noNul[4] = 'y';
  Bytes sizePastBlock = ArchiveBuilder::Block({child});
  sizePastBlock[0] = 0xFF;
  Bytes truncatedRecord = ArchiveBuilder::Block({child});
  truncatedRecord.resize(truncatedRecord.size() - 2);
  truncatedRecord[0] = static_cast<std::uint8_t>(truncatedRecord.size());

  const std::pair<const char*, Bytes> cases[] = {
      {"negative folder length", ArchiveBuilder::Block({folder(-8), ArchiveBuilder::FileRecord("z", 1, 0)})},
      {"zero folder length", ArchiveBuilder::Block({folder(0), ArchiveBuilder::FileRecord("z", 1, 0)})},
      {"folder longer than the listing", ArchiveBuilder::Block({folder(4000), ArchiveBuilder::FileRecord("z", 1, 0)})},
      {"name without a NUL", noNul},
      {"size word beyond the block", sizePastBlock},
      {"record cut short", truncatedRecord},
      {"block of three bytes", Bytes{9, 0, 0}},
  };
  for (const auto& [label, block] : cases) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(Lookup(block, "z").found);
    EXPECT_FALSE(Lookup(block, "d\\x").found);
    EXPECT_FALSE(Lookup(block, "d\\q").found);
  }
  // The well-formed twin of the first cases is found.
  const Bytes good = ArchiveBuilder::Block({folder(4 + static_cast<std::int32_t>(child.size())), ArchiveBuilder::FileRecord("z", 1, 0)});
  EXPECT_TRUE(Lookup(good, "d\\x").found);
  EXPECT_TRUE(Lookup(good, "z").found);
}

TEST(ArchiveIndexTest, FirstArchiveHoldingTheNameWins) {
  ArchiveBuilder a, b;
  a.AddFile("one.txt", {1});
  b.AddFile("one.txt", {2, 2});
  b.AddFile("two.txt", {3});
  ArchiveIndex index;
  index.Add("sysNTSC.img", a.Build());
  index.Add("ZovNTSC00.img", b.Build());
  zov::platform::ArchiveLocation location;
  ASSERT_TRUE(index.Find("ONE.TXT", location));
  EXPECT_EQ(location.archive, 0u);
  EXPECT_EQ(location.size, 1u);
  ASSERT_TRUE(index.Find("two.txt", location));
  EXPECT_EQ(location.archive, 1u);
  EXPECT_FALSE(index.Find("three.txt", location));
}

}  // namespace
