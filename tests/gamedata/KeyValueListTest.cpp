#include "gamedata/KeyValueList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zov::game::KeyValueList;

struct Pair {
  std::string name;
  std::string value;
};

std::vector<Pair> PresentPairs(const KeyValueList& list) {
  std::vector<Pair> out;
  for (int i = 0; i < static_cast<int>(list.Size()); ++i) {
    if (list.NameAt(i)) out.push_back({list.NameAt(i), list.ValueAt(i)});
  }
  return out;
}

KeyValueList ParseText(const std::string& text) {
  KeyValueList list;
  EXPECT_TRUE(list.Parse(text.data(), text.size()));
  return list;
}

TEST(KeyValueListTest, TextFormatCases) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t size;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"only comments", "# one\n  # two\n", 0, {}},
      {"two lines", "speed 2.5\ncount 3\n", 3, {{"speed", "2.5"}, {"count", "3"}}},
      {"quoted two words", "title \"big door\"\n", 2, {{"title", "big door"}}},
      {"empty quotes", "title \"\"\n", 2, {{"title", ""}}},
      {"name alone LF", "alone\nnext 1\n", 3, {{"alone", ""}, {"next", "1"}}},
      {"name alone CRLF", "alone\r\nnext 1\r\n", 3, {{"alone", ""}, {"next", "1"}}},
      {"name then blanks", "alone  \t\nnext 1\n", 3, {{"alone", ""}, {"next", "1"}}},
      {"comment after pair", "a 1 # note\nb 2\n", 3, {{"a", "1"}, {"b", "2"}}},
      {"comment uses no index", "# c\na 1\n# c\nb 2\n", 3, {{"a", "1"}, {"b", "2"}}},
      {"three pairs one line", "a 1 b 2 c 3\n", 2, {{"a", "1"}, {"b", "2"}}},
      {"hash inside a value", "a #1\n", 2, {{"a", "#1"}}},
      {"value cut by end", "a 1\nb 2", 3, {{"a", "1"}}},
      {"name at end", "a 1\nb", 3, {{"a", "1"}}},
      {"unclosed quote", "a 1\nb \"open", 3, {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KeyValueList list = ParseText(c.text);
    EXPECT_TRUE(list.Parsed());
    EXPECT_EQ(list.Size(), c.size);
    auto pairs = PresentPairs(list);
    ASSERT_EQ(pairs.size(), c.pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].name, c.pairs[i].first);
      EXPECT_EQ(pairs[i].value, c.pairs[i].second);
    }
  }
}

TEST(KeyValueListTest, LookupsAndBlankEntries) {
  KeyValueList list = ParseText("speed 2.5\ncount 3\n");
  EXPECT_DOUBLE_EQ(list.GetFloat("speed"), 2.5);
  EXPECT_EQ(list.GetInt("count"), 3);
  EXPECT_EQ(list.GetInt("Count"), 0);
  EXPECT_EQ(list.GetFloat("missing"), 0.0);
  EXPECT_EQ(list.NameAt(2), nullptr);
  EXPECT_EQ(list.ValueAt(2), nullptr);
  EXPECT_EQ(list.NameAt(-1), nullptr);
  EXPECT_EQ(list.NameAt(3), nullptr);
}

TEST(KeyValueListTest, FirstMatchWinsAndReparseReplaces) {
  KeyValueList list = ParseText("x 1\nx 2\n");
  EXPECT_EQ(list.GetInt("x"), 1);
  const std::string other = "y 7\n";
  list.Parse(other.data(), other.size());
  EXPECT_EQ(list.GetInt("x"), 0);
  EXPECT_EQ(list.GetInt("y"), 7);
}

TEST(KeyValueListTest, GetIntKeepsOutOfRangeNumbersInRange) {
  KeyValueList list = ParseText(
      "big 3000000000\nsmall -3000000000\nhuge 99999999999999999999\nedge 2147483647\nlead 12ab\n");
  EXPECT_EQ(list.GetInt("big"), INT32_MAX);
  EXPECT_EQ(list.GetInt("small"), INT32_MIN);
  EXPECT_EQ(list.GetInt("huge"), INT32_MAX);
  EXPECT_EQ(list.GetInt("edge"), INT32_MAX);
  EXPECT_EQ(list.GetInt("lead"), 12);
}

// The text usually lives in shared scene data: parsing must leave it as it was.
TEST(KeyValueListTest, CallersBytesAreUntouched) {
  const std::string original = "speed 2.5\ntitle \"big door\"\nalone\n";
  std::vector<char> bytes(original.begin(), original.end());
  KeyValueList list;
  list.Parse(bytes.data(), bytes.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);
  EXPECT_STREQ(list.ValueAt(1), "big door");
}

TEST(KeyValueListTest, EmbeddedNulEndsTokens) {
  const char text[] = {'a', ' ', '"', 'x', '\0', 'y', '"', '\n', 'b', '\0', '2', '\n'};
  KeyValueList list;
  list.Parse(text, sizeof text);
  auto pairs = PresentPairs(list);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].value, "x");
  EXPECT_EQ(pairs[1].name, "b");
  EXPECT_EQ(pairs[1].value, "2");
}

}  // namespace
