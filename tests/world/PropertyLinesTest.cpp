/*
 * Checks how PropertyLines cuts a text into lines and tokens: ReadAll drains a reader into one
 * token list per line, and both tests compare that result with the lists they expect.
 */
#include "world/PropertyLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zov::game {
namespace {

using Lines = std::vector<std::vector<std::string>>;

Lines ReadAll(const char* text) {
  PropertyLines lines(text);
  Lines out;
  // A line counts even when TakeToken gives null at once: "=" yields one empty list, while an
  // empty text yields no list.
  while (lines.NextLine()) {
    std::vector<std::string> tokens;
    while (const char* token = lines.TakeToken()) tokens.emplace_back(token);
    out.push_back(tokens);
  }
  return out;
}

TEST(PropertyLinesTest, SplitsKeysAndValues) {
  struct Case {
    const char* text;
    Lines expected;
  } cases[] = {
      {"Pistol", {{"Pistol"}}},
      {"MachineGun=2.5", {{"MachineGun", "2.5"}}},
      {"key=x=1,,y", {{"key", "x=1", "y"}}},              // '=' stays in a value, empty values go
      {"a=1\n\nb=2", {{"a", "1"}}},                       // reading stops at the empty line
      {"a=1\r\nb=2\r\n", {{"a", "1\r"}, {"b", "2\r"}}},  // only '\n' ends a line
      {",,=,a", {{"a"}}},                                 // the key skips its delimiters
      {"=", {{}}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(PropertyLinesTest, KeepsTwentyEightValuesAndDropsTheRest) {
  std::string text = "k";
  for (int i = 0; i < 40; ++i) text += "," + std::to_string(i);
  Lines lines = ReadAll(text.c_str());
  ASSERT_EQ(lines.size(), 1u);
  // The key is token 0 and "0" to "27" are tokens 1 to 28, so 29 in all; "28" to "39" are dropped.
  ASSERT_EQ(lines[0].size(), 29u);
  EXPECT_EQ(lines[0][28], "27");
}

}  // namespace
}  // namespace zov::game
