#include <gtest/gtest.h>

#include "characters/Cannon.h"
#include "characters/ChickenWalker.h"
#include "script/natives/NativeContext.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/script/NativeRowsKit.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

TEST(PlayerNativesTest, ChickenRocketsAreHeldBelowAHundredAsAnUnsignedCount) {
  const std::int32_t adds[] = {95, -20, 5};
  const std::int32_t expected[] = {99, 99, 15};
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (std::int32_t n : adds) {
    b.PushFloat(1.0f);
    b.Wait();
    CallNative(b, 137, {static_cast<std::uint32_t>(n)});
  }
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->walker = new game::ChickenWalker(nullptr, hero);
  h.Tick();
  for (std::size_t i = 0; i < std::size(adds); ++i) {
    hero->walker->rockets = 10;
    h.Tick(61);
    EXPECT_EQ(hero->walker->rockets, expected[i]) << adds[i];
  }
}

TEST(PlayerNativesTest, WalkerAndRumbleSettings) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 131, {7.5f});
  CallNative(b, 132, {std::uint32_t{0x101}});
  CallNative(b, 133, {3.0f});
  CallNative(b, 129, {std::uint32_t{1}});
  CallNative(b, 135, {}, 0, 4);
  CallNative(b, 136, {}, 4, 4);
  CallNative(b, 142, {}, 8, 4);
  CallNative(b, 153, {}, 12, 4);
  CallNative(b, 154, {}, 16, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  pads.pads[0] = pads.active = &pad;
  pads.rumbleEnabled = false;
  pad.motorLow = 0.5f;
  h.level().Pads = &pads;
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->walker = new game::ChickenWalker(nullptr, hero);
  hero->walker->shakeTime = 0.5f;
  h.Tick();
  EXPECT_EQ(hero->walker->speed, 7.5f);
  EXPECT_TRUE(hero->walker->asleep);
  EXPECT_EQ(hero->walker->shakeValue, 3.0f);
  EXPECT_EQ(hero->walker->shakeTime, 2.0f) << "every shake starts its two seconds again";
  EXPECT_EQ(hero->rumbleOff, 1);
  EXPECT_EQ(pad.motorLow, 0.0f) << "stopped even while rumble is off";
  EXPECT_EQ(h.Global(0), 0u) << "no weapon in hand";
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 1u);
  EXPECT_EQ(h.Global(12), 0u);
  EXPECT_EQ(h.Global(16), 1u);
  h.level().Pads = nullptr;
}

TEST(PlayerNativesTest, TankAndCannonHandles) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 143, {S("tank1")}, 0, 4);
  CallNative(b, 143, {S("guard")}, 4, 4);  // keeps the tank found before
  CallNative(b, 143, {S("Nobody")}, 8, 4);
  CallNative(b, 155, {}, 12, 4);
  b.PushFloat(1.0f);
  b.Wait();
  CallNative(b, 155, {}, 16, 4);
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Character* tank = AddCharacter(h, "tank1", "TANK", {}, 1001);
  AddCharacter(h, "guard", "def_guard", {}, 1002);
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1003);
  h.Tick();
  EXPECT_EQ(h.Global(0), kTankHandle);
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 0u);
  EXPECT_EQ(ContextTank(), tank);
  EXPECT_EQ(h.Global(12), 0u) << "no cannon";
  hero->cannon = new game::Cannon(&h.level(), hero);
  h.Tick(61);
  EXPECT_EQ(h.Global(16), kCannonHandle);
}

}  // namespace
}  // namespace zov::script::test
