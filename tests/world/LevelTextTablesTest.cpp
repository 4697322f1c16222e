#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/TextDatabase.h"
#include "tests/fixtures/LdbBuilder.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// Level tables listed in load order, each holding the given keys. Their hash buckets:
// G.LDB and LEVEL1.LDB 36, H.LDB 33, LEVEL3.LDB 30, "\xE9.LDB" 29 (31 if its first byte
// were taken unsigned).
struct TextTablesFixture : ::testing::Test {
  void Add(const std::string& name, const std::vector<std::string>& keys) {
    fixtures::LdbBuilder builder;
    for (const auto& key : keys) builder.AddEntry(key);
    std::vector<std::uint8_t> bytes = builder.Build();
    app::TextTable* table = text.LoadFromMemory(bytes.data(), bytes.size(), name);
    ASSERT_NE(table, nullptr);
    level.TextDatabases[name] = table;
    level.TextDatabaseNames.push_back(name);
  }
  std::string NameOf(const app::TextTable* table) const { return table ? table->Name() : "(none)"; }

  app::TextDatabase text;
  LevelData level;
};

TEST_F(TextTablesFixture, FindTextDbUpperCasesTheName) {
  Add("SPEECH.LDB", {"k"});
  EXPECT_EQ(NameOf(level.FindTextDb("Speech.ldb")), "SPEECH.LDB");
  EXPECT_EQ(level.FindTextDb("Other.ldb"), nullptr);
  EXPECT_EQ(level.FindTextDb(std::string(128, 'a').c_str()), nullptr);
  EXPECT_EQ(level.FindTextDb(nullptr), nullptr);
}

TEST_F(TextTablesFixture, FindTextDbWithKeyTakesTheLowestBucketThenTheLatestName) {
  Add("G.LDB", {"shared", "twin"});
  Add("H.LDB", {"shared"});
  Add("LEVEL1.LDB", {"shared", "twin"});
  Add("LEVEL3.LDB", {"high"});
  Add("\xE9.LDB", {"high"});
  Add("GONE.LDB", {"gone"});
  level.TextDatabases.erase("GONE.LDB");  // listed, but not in the map

  EXPECT_EQ(NameOf(level.FindTextDbWithKey(&text, "shared")), "H.LDB");
  EXPECT_EQ(NameOf(level.FindTextDbWithKey(&text, "twin")), "LEVEL1.LDB");
  EXPECT_EQ(NameOf(level.FindTextDbWithKey(&text, "high")), "\xE9.LDB");
  EXPECT_EQ(NameOf(level.FindTextDbWithKey(nullptr, "high")), "\xE9.LDB");
  EXPECT_EQ(level.FindTextDbWithKey(&text, "gone"), nullptr);
  EXPECT_EQ(level.FindTextDbWithKey(&text, "missing"), nullptr);
}

}  // namespace
}  // namespace zov::game
