#include "base/CaseInsensitiveCompare.h"

#include <gtest/gtest.h>

TEST(CaseInsensitiveCompareTest, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"Level1-1", "LEVEL1-1", 0},
      {"a", "B", -1},
      {"Z", "[", 1},  // 'Z' folds to 0x7A, above 0x5B
      {"", "", 0},
      {"abc", "ab", 1},
      {"ab", "abc", -1},
      {"\xC4", "\xE4", -1},  // bytes above 0x7F are not folded
      {"\xFF", "a", 1},       // and compare as unsigned
  };
  for (const Case& c : cases) {
    const int r = zov::CaseInsensitiveCompare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(zov::CaseInsensitiveCompare("Z", "["), 0x7A - 0x5B);
}

TEST(CaseInsensitiveCompareTest, EqualsIgnoreCaseOverViews) {
  EXPECT_TRUE(zov::EqualsIgnoreCase("SysNTSC.img", "sysntsc.IMG"));
  EXPECT_FALSE(zov::EqualsIgnoreCase("a", "ab"));
  EXPECT_FALSE(zov::EqualsIgnoreCase("\xC4", "\xE4"));
}
