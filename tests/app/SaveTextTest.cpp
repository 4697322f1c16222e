#include "app/SaveText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zov::game::app {
namespace {

TEST(SaveTextTest, TheLevelLineGivesTheLevel) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> level;
  } cases[] = {
      {"middle line", "Lives=3\nLevel=level2-4\nScore=1\n", "level2-4"},
      {"last line unended", "Lives=3\nLevel=level2-4", std::nullopt},
      {"key must be exact", "Levels=x\nlevel=y\n", std::nullopt},
      {"no equals", "Level\n", std::nullopt},
      {"empty value", "Level=\n", ""},
      {"after a NUL", std::string("A=1\n\0Level=x\n", 13), std::nullopt},
      {"long line cut", "Level=" + std::string(300, 'a') + "\n", std::string(249, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSaveLevelName(c.text.data(), c.text.size()), c.level) << c.what;
  }
  // The size bounds the walk.
  std::string text = "Level=x\n";
  EXPECT_EQ(ReadSaveLevelName(text.data(), 7), std::nullopt);
  EXPECT_EQ(ReadSaveLevelName(nullptr, 10), std::nullopt);
}

TEST(SaveTextTest, AssignTakesTheTextUpToItsEnd) {
  std::optional<std::string> out;
  AssignSaveText(out, "abc\0def", 7);
  EXPECT_EQ(out, "abc");
  AssignSaveText(out, "xyz", 2);
  EXPECT_EQ(out, "xy");
  AssignSaveText(out, nullptr, 4);
  AssignSaveText(out, "q", 0);
  EXPECT_EQ(out, "xy");
}

}  // namespace
}  // namespace zov::game::app
