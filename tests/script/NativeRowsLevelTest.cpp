// Level scripts that use the object-class and level-animation natives end to end, on the
// synthetic level run by its session.
#include <gtest/gtest.h>

#include "tests/script/NativeRowsKit.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;
using S = std::string;

TEST(NativeRowsLevelTest, AScriptPlaysADoorAndPollsItsPositionToTheEnd) {
  // polls = 0; play; do { pos = ZsAnimationPos; ++polls; wait a tick } while (pos < length)
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 227, {S("DoorA"), S("DoorA_open")}, 8, 4);
  CallNative(b, 219, {S("DoorA"), S("DoorA_open")}, 12, 4);
  auto loop = b.Here();
  auto done = b.NewLabel();
  CallNative(b, 228, {S("DoorA")}, 0, 4);
  b.Push(Mode::kGlobals, 4);
  b.PushInt(1);
  b.Native(0, 23);  // int add
  b.Pop(Mode::kGlobals, 4);
  b.Push(Mode::kGlobals, 0);
  b.Push(Mode::kGlobals, 8);
  b.Native(0, 15);  // float >=
  b.JumpIfNotZero(done);
  b.PushFloat(1.0f / 60.0f);
  b.Wait();
  b.Jump(loop);
  b.Bind(done);
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 16);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  ASSERT_NE(door, nullptr);
  h.Tick();
  EXPECT_TRUE(door->Playing);
  EXPECT_STREQ(door->GetSequenceName(), "DoorA_open");
  for (int tick = 0; tick < 120 && h.Global(16) == 0; ++tick) h.Tick();
  EXPECT_EQ(h.Global(16), 1u) << "the script saw the door reach its end";
  EXPECT_EQ(h.GlobalFloat(8), 1.0f);
  EXPECT_GE(h.GlobalFloat(0), 1.0f);
  EXPECT_NEAR(static_cast<float>(h.Global(4)), 61.0f, 2.0f) << "polled once a tick for a second";
}

}  // namespace
}  // namespace zov::script::test
