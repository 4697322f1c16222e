/*
 * Runs scripts of level-flow natives on the synthetic level and checks what they leave behind:
 * results in the script's globals, fields of the level, and requests passed to the callbacks a
 * host installs. The script is built before the harness, which loads it with the level, and a test
 * sets its callbacks and starting state before the first tick. Where a test must act between two
 * calls, the script waits for the next tick and the test changes the level before ticking again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/natives/NativeContext.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Round r writes its two numbers at 8 * r and 8 * r + 4, and its wait lets the test rename the
// level before the next round. "-3" has nothing before the dash and gives 0 and 3; "Lv9-x" gives 9
// and 'x' - '0' = 72.
TEST(LevelFlowNativesTest, LevelAndStageNumbersComeFromTheName) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  for (std::uint32_t round = 0; round < 4; ++round) {
    CallNative(b, 274, {}, 8 * round, 4);
    CallNative(b, 275, {}, 8 * round + 4, 4);
    WaitForNextTick(b);
  }
  CallNative(b, 320, {std::uint32_t{5}}, 32, 4);
  for (std::uint32_t i = 0; i < 4; ++i) CallNative(b, 331 + i, {}, 36 + 4 * i, 4);
  CallNative(b, 389, {}, 52, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  const char* names[] = {"Level1-6", "TestLv", "-3", "Lv9-x"};
  for (const char* name : names) {
    h.level().Name = name;
    h.Tick();
  }
  // The fourth round ends in a wait too, so the calls after the loop need this fifth tick to fill
  // the words from 32 to 52.
  h.Tick();
  const std::int32_t expected[] = {1, 6, 0, 0, 0, 3, 9, 'x' - '0'};  // the characters are taken as they stand
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<std::int32_t>(h.Global(4 * i)), expected[i]) << names[i / 2];
  const std::uint32_t constants[] = {0, 0, 1, 2, 3, 0};
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(h.Global(32 + 4 * i), constants[i]);
}

// The first tick takes Lives from 1 to 0 and requests nothing; the two deductions in the second
// reach -1 and -2, and each requests the Death context.
TEST(LevelFlowNativesTest, LivesPausingAndLevelChangesReachTheHost) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 329, {});
  CallNative(b, 169, {});
  WaitForNextTick(b);
  CallNative(b, 329, {});
  CallNative(b, 329, {});
  CallNative(b, 168, {});
  CallNative(b, 160, {});
  CallNative(b, 161, {S("Level2-1")});
  CallNative(b, 161, {std::uint32_t{0}});
  b.End();
  std::vector<std::string> requests;  // outlives the level, whose end runs the script out
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  level.SwitchContextCallback = [&](const char* c) { requests.push_back(S("context ") + c); };
  level.PendingLevelCallback = [&](const char* n) { requests.push_back(S("next ") + n); };
  // The script's 0 argument arrives here as a null name, which must not be appended to a
  // std::string.
  level.ChangeLevelCallback = [&](const char* n) { requests.push_back(S("change ") + (n != nullptr ? n : "null")); };
  level.Lives = 1;
  h.Tick();
  EXPECT_EQ(level.Lives, 0);
  EXPECT_FALSE(level.PausingEnabled);
  EXPECT_TRUE(requests.empty());
  h.Tick();
  EXPECT_EQ(level.Lives, -2) << "lives are not held at 0";
  EXPECT_TRUE(level.PausingEnabled);
  EXPECT_EQ(requests, (std::vector<std::string>{"context Death", "context Death", "next TestLv", "change Level2-1",
                                                "change null"}));
  EXPECT_TRUE(level.ProgressText->replay);
}

TEST(LevelFlowNativesTest, ACountAtTheBottomOfTheRangeStaysThereAndStillAsksForDeath) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 329, {});
  CallNative(b, 329, {});
  b.End();
  std::vector<std::string> requests;
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().SwitchContextCallback = [&](const char* c) { requests.push_back(c); };
  // What a save's "Lives=-1e30" leaves (its reader holds numbers at the int range).
  h.level().Lives = INT32_MIN;
  h.Tick();
  // One less than INT32_MIN would overflow a signed int, so the count stays put while both calls
  // still send their request.
  EXPECT_EQ(h.level().Lives, INT32_MIN);
  EXPECT_EQ(requests, (std::vector<std::string>{"Death", "Death"}));
}

// With no callbacks installed, both natives report on stderr instead. Each is called twice but its
// line appears once, while the lives still drop from 0 to -2.
TEST(LevelFlowNativesTest, WithoutHostFunctionsDeathAndReplayAreReportedOnce) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (int i = 0; i < 2; ++i) {
    CallNative(b, 329, {});
    CallNative(b, 160, {});
  }
  b.End();
  testing::internal::CaptureStderr();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().Lives = 0;
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.level().Lives, -2);
  EXPECT_EQ(CountOccurrences(err, "ZsDeductLives: no lives left (the App's \"Death\" request 0x0002A220: no App)\n"), 1u) << err;
  EXPECT_EQ(CountOccurrences(err, "ZsReplayLevel: no App (the App's level name 0x000A23D0)\n"), 1u) << err;
  EXPECT_TRUE(h.level().ProgressText->replay);
}

// The first eight results come while StageB exists, the last two after its removal. 324 gets the
// same argument both times yet gives 1 at word 20 and 0 at word 32, so its answer does not rest on
// that argument alone.
TEST(LevelFlowNativesTest, StagesAndTheRespawnSelection) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 321, {S("stagea")}, 0, 4);
  CallNative(b, 321, {S("NoStage")}, 4, 4);
  CallNative(b, 322, {S("StageB")}, 8, 4);
  CallNative(b, 323, {S("StageA")}, 12, 4);
  CallNative(b, 323, {S("NoStage")}, 16, 4);
  CallNative(b, 324, {S("anything")}, 20, 4);
  CallNative(b, 325, {S("StageB"), S("anything")}, 24, 4);
  CallNative(b, 325, {S("NoStage"), S("anything")}, 28, 4);
  WaitForNextTick(b);  // the test removes StageB
  CallNative(b, 324, {S("anything")}, 32, 4);
  CallNative(b, 322, {S("NoStage")}, 36, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  // Created before the first tick, because the script looks StageB up and selects it there.
  game::Stage* stageB = h.level().CreateStage("StageB");
  h.Tick();
  EXPECT_EQ(h.natives().respawnStage, stageB);
  h.level().RemoveStage(stageB);
  h.Tick();
  const std::uint32_t expected[] = {1, 0, 1, 1, 0, 1, 1, 0, 0, 0};
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(h.Global(4 * i), expected[i]) << "result " << i;
  EXPECT_EQ(h.natives().respawnStage, nullptr) << "a removed stage is no longer selected";
}

// BoxDoor takes the first null slot and its repeat adds nothing, Magnet01 takes the second, and
// the null name is ignored, so {null, null} becomes {box, magnet}.
TEST(LevelFlowNativesTest, RespawnPointsAndTheRespawnStageFromATarget) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 327, {S("BoxDoor")});
  CallNative(b, 327, {S("BoxDoor")});
  CallNative(b, 327, {S("Magnet01")});
  CallNative(b, 327, {std::uint32_t{0}});
  CallNative(b, 326, {S("BoxDoor")});
  WaitForNextTick(b);  // the test clears the choice's target
  CallNative(b, 326, {S("Magnet01")});
  CallNative(b, 326, {S("NotInARoom")});
  b.End();
  int changes = 0;
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  game::Stage* stageA = level.FindStage("StageA");
  ASSERT_NE(stageA, nullptr);
  level.RespawnPoints = {nullptr, nullptr};
  level.RespawnStage = nullptr;
  // Starts as StageA, so the null expected after the tick proves that the stage change wrote this
  // field.
  level.PreviousRespawnStage = stageA;
  level.StreamStagesCallback = [&] { ++changes; };
  h.Tick();
  game::Trigger* box = h.triggers().Find("BoxDoor");
  game::Trigger* magnet = h.triggers().Find("Magnet01");
  EXPECT_EQ(level.RespawnPoints, (std::vector<game::Trigger*>{box, magnet})) << "null slots first, each entry once";
  EXPECT_EQ(level.RespawnStage, stageA);
  EXPECT_EQ(level.PreviousRespawnStage, nullptr);
  EXPECT_EQ(level.RespawnTarget, box);
  EXPECT_EQ(changes, 1);
  // Cleared so that a target set by either call of the second tick would show.
  level.RespawnTarget = nullptr;
  h.Tick();
  EXPECT_EQ(level.RespawnTarget, nullptr) << "a target in the current respawn stage's room changes nothing";
  EXPECT_EQ(level.RespawnStage, stageA);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace zov::script::test
