#include "script/natives/NativeFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace zov::script::natives {
namespace {

// Rows the dispatcher leaves without code: the layer reports them as not ported.
constexpr std::uint32_t kNoCode[] = {62,  75,  104, 108, 113, 122, 144, 164, 170, 171, 172, 173, 174,
                                     185, 186, 187, 188, 201, 222, 233, 260, 263, 264, 268, 269, 270,
                                     276, 277, 280, 281, 282, 283, 290, 291, 339, 368, 369};

TEST(NativeFamiliesTest, EveryEntryHasARowOnceAndNoneWhereTheDispatcherHasNoCode) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (Family family : AllFamilies()) {
    for (const NativeEntry& e : family()) {
      SCOPED_TRACE(testing::Message() << e.cls << ":" << e.index);
      EXPECT_NE(FindNative(e.cls, e.index), nullptr);
      EXPECT_NE(e.function, nullptr);
      EXPECT_TRUE(seen.insert({e.cls, e.index}).second) << "entered twice";
      if (e.cls == 0) {
        EXPECT_GE(e.index, 63u);
        for (std::uint32_t none : kNoCode) EXPECT_NE(e.index, none);
      }
      if (e.cls == 10) {
        EXPECT_EQ(e.index, 3u);
      }
    }
  }
  // The families enter one table together.
  NativeTable table;
  for (Family family : AllFamilies()) EXPECT_TRUE(table.Enter(family()));
  // And the other way: every class-0 row from 63 to 392 outside that list has code.
  for (std::uint32_t index = 63; index <= 392; ++index) {
    const NativeInfo* row = FindNative(0, index);
    if (row == nullptr || std::find(std::begin(kNoCode), std::end(kNoCode), index) != std::end(kNoCode)) continue;
    EXPECT_NE(table.Find(*row), nullptr) << "0:" << index;
  }
}

TEST(NativeFamiliesTest, RegistrationRefusesUnknownRowsAndSecondCode) {
  auto code = [](NativeContext&, const NativeInfo&, std::uint32_t) { return true; };
  NativeTable table;
  const NativeEntry unknown[] = {{0, 83, code}};
  EXPECT_FALSE(table.Enter(unknown));
  const NativeEntry twice[] = {{0, 62, code}, {0, 62, code}};
  EXPECT_FALSE(table.Enter(twice));
  EXPECT_EQ(table.Find(*FindNative(0, 62)), nullptr);
  const NativeEntry once[] = {{0, 62, code}};
  EXPECT_TRUE(table.Enter(once));
  EXPECT_FALSE(table.Enter(once));
  EXPECT_NE(table.Find(*FindNative(0, 62)), nullptr);
  // The dispatcher's own table leaves that row without code.
  EXPECT_EQ(RegisteredNative(*FindNative(0, 62)), nullptr);
}

}  // namespace
}  // namespace zov::script::natives
