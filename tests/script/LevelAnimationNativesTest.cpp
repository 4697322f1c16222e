/*
 * Checks the natives that start, query and move a level animation's sequences by running a small
 * script against the synthetic level's DoorA. A test builds the script first, since the harness
 * loads it together with the level, then ticks the level and reads results from the global words
 * the calls were given. The calls act on one shared animation, so their order decides what later
 * queries return.
 */
#include <gtest/gtest.h>

#include "tests/script/NativeRowsKit.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Row order matters: 226 on DoorA gives -1 in the first row, but 1.0 in the ninth, because the
// eighth has started a sequence in between.
TEST(LevelAnimationNativesTest, ResultsWithAndWithoutTheAnimation) {
  ScriptImageBuilder b;
  b.GlobalsSize(96);
  const struct {
    std::uint32_t index;
    std::vector<Arg> args;
  } calls[] = {
      {226, {S("DoorA")}},                      // nothing plays: -1
      {227, {S("DoorA"), S("doora_open")}},     // 1.0, any case
      {227, {S("DoorA"), S("Missing")}},        // 0
      {219, {S("NoSuchAnim"), S("x")}},         // 0
      {223, {S("NoSuchAnim")}},                 // 0
      {226, {S("NoSuchAnim")}},                 // 0.0
      {228, {std::uint32_t{0}}},                // 0.0
      {219, {S("DoorA"), std::uint32_t{0}}},    // the first sequence; 0
      {226, {S("doora")}},                      // 1.0
      {224, {S("DoorA")}},                      // 0
      {225, {S("DoorA"), std::uint32_t{0}}},    // 0
  };
  // Row n, counted from 1, stores its result at 4 * n: the eighth at 32, the eleventh at 44.
  std::uint32_t at = 4;
  for (const auto& c : calls) {
    CallNative(b, c.index, c.args, at, 4);
    at += 4;
  }
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  EXPECT_EQ(h.GlobalFloat(4), -1.0f);
  EXPECT_EQ(h.GlobalFloat(8), 1.0f);
  EXPECT_EQ(h.GlobalFloat(12), 0.0f);
  for (std::uint32_t offset : {16u, 20u}) EXPECT_EQ(h.Global(offset), 0u) << offset;
  EXPECT_EQ(h.GlobalFloat(24), 0.0f);
  EXPECT_EQ(h.GlobalFloat(28), 0.0f);
  EXPECT_EQ(h.Global(32), 0u);
  EXPECT_EQ(h.GlobalFloat(36), 1.0f);
  EXPECT_EQ(h.Global(40), 0u);
  EXPECT_EQ(h.Global(44), 0u);
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->Playing) << "paused, then resumed";
}

TEST(LevelAnimationNativesTest, SequenceJumpsToItsEndOrStart) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 230, {S("DoorA"), S("DoorA_open")});
  CallNative(b, 228, {S("DoorA")}, 0, 4);
  CallNative(b, 219, {S("DoorA"), S("DoorA_open")}, 4, 4);
  // The wait lets the started sequence advance, so the next 228 reads a value above 0 before 232
  // sends it back.
  b.PushFloat(0.25f);
  b.Wait();
  CallNative(b, 228, {S("DoorA")}, 8, 4);
  CallNative(b, 232, {S("DoorA"), S("DoorA_open")});
  CallNative(b, 228, {S("DoorA")}, 12, 4);
  CallNative(b, 231, {S("NoSuchAnim")}, 16, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick(30);
  EXPECT_EQ(h.GlobalFloat(0), 1.0f) << "at its end";
  EXPECT_GT(h.GlobalFloat(8), 0.0f);
  EXPECT_EQ(h.GlobalFloat(12), 0.0f) << "back at time 0";
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  EXPECT_FALSE(door->Playing);
  EXPECT_EQ(h.Global(16), 0u);
}

}  // namespace
}  // namespace zov::script::test
