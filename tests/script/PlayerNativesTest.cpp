/*
 * Runs the script natives for the walker's rockets and settings, rumble, the tank and cannon
 * handles and the orders to special characters, and checks what they leave behind. Each test first
 * writes its calls into a script image, then builds a level harness on it, and only then adds the
 * characters the natives look up. That order works because the calls run in the harness's ticks,
 * so whatever a native needs must be in place before the tick that reaches it. Results are read
 * from the objects' own fields, or from the script's globals at the offset given after a call's
 * arguments.
 */
#include <gtest/gtest.h>

#include "characters/Cannon.h"
#include "characters/ChickenWalker.h"
#include "characters/GenericNPCDef.h"
#include "npcs/TankKinds.h"
#include "npcs/TurretKinds.h"
#include "script/natives/NativeContext.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/script/NativeRowsKit.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// The same rule as the HUD's "add_rockets": more rockets taken than there are leaves none.
TEST(PlayerNativesTest, ChickenRocketsAreHeldWithinZeroAndNinetyNine) {
  // Each add starts again from 10 rockets: 10 + 95 = 105 is held at 99, 10 - 20 = -10 at 0, 10 + 5
  // gives 15 and 10 - 10 gives 0.
  const std::int32_t adds[] = {95, -20, 5, -10};
  const std::int32_t expected[] = {99, 0, 15, 0};
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (std::int32_t n : adds) {
    b.PushFloat(1.0f);
    b.Wait();
    // Script arguments are 32-bit words, so a negative count travels as its two's complement bits
    // and the native has to read it as signed.
    CallNative(b, 137, {static_cast<std::uint32_t>(n)});
  }
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->walker = new game::ChickenWalker(&h.level(), hero);  // as the player makes it on level1-6
  // Brings the script to its first wait, so that each round below meets exactly one add.
  h.Tick();
  for (std::size_t i = 0; i < std::size(adds); ++i) {
    hero->walker->rockets = 10;  // as the rocket natives leave them
    // One tick more than the 60 of the script's one-second wait, so the next add has run when the
    // count is read.
    h.Tick(61);
    EXPECT_EQ(hero->walker->rockets, expected[i]) << adds[i];
  }
}

TEST(PlayerNativesTest, WalkerAndRumbleSettings) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 131, {7.5f});
  // The flag is 0x101 and not 1: a word with higher bits set as well must still count as true.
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
  // Rumble is off and the motor is left turning, which lets the test tell a native that really
  // stops the motor from one that returns early when rumble is disabled.
  pads.rumbleEnabled = false;
  pad.motorLow = 0.5f;
  h.level().Pads = &pads;
  game::Player* hero = AddPlayerWith(h, "Hero", {}, 1001);
  hero->walker = new game::ChickenWalker(&h.level(), hero);  // as the player makes it on level1-6
  h.Tick();
  EXPECT_EQ(hero->walker->speed, 7.5f);
  EXPECT_TRUE(hero->walker->asleep);
  EXPECT_EQ(hero->walker->shakeValue, 3.0f);
  EXPECT_EQ(hero->walker->shakeTime, 2.0f) << "the shake native stores its two seconds";
  EXPECT_EQ(hero->rumbleOff, 1);
  EXPECT_EQ(pad.motorLow, 0.0f) << "stopped even while rumble is off";
  EXPECT_EQ(h.Global(0), 0u) << "no weapon in hand";
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 1u);
  EXPECT_EQ(h.Global(12), 0u);
  EXPECT_EQ(h.Global(16), 1u);
  // The pads are locals declared after the harness, so they are destroyed before it; the level
  // must not keep a pointer to them.
  h.level().Pads = nullptr;
}

TEST(PlayerNativesTest, TankAndCannonHandles) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 143, {S("tank1")}, 0, 4);
  CallNative(b, 143, {S("guard")}, 4, 4);  // keeps the tank found before
  CallNative(b, 143, {S("Nobody")}, 8, 4);
  CallNative(b, 155, {}, 12, 4);
  // The same cannon query runs on both sides of this wait, so one script sees the player first
  // without a cannon and then with one.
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
  // A character that exists but is not on the TANK definition gives 0, just as an unknown name
  // does.
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 0u);
  // Two failed lookups came after the good one, and the context still holds the first tank: a miss
  // returns 0 without clearing it.
  EXPECT_EQ(ContextTank(h.natives()), tank);
  EXPECT_EQ(h.Global(12), 0u) << "no cannon";
  hero->cannon = new game::Cannon(&h.level(), hero);  // Krosso's ride on level2-5; the native reads the pointer only
  h.Tick(61);
  EXPECT_EQ(h.Global(16), kCannonHandle);
}

// An NPC of kind T on a definition of that name, without a model, bound as `name`.
template <class T>
T* AddKind(LevelScriptHarness& h, const std::string& name, const std::string& defName, std::uint32_t id) {
  // The level's definitions take ownership and hand back the stored pointer; the cast down holds
  // because the object was made as a GenericNPCDef on this same line.
  auto* def = static_cast<game::GenericNPCDef*>(h.level().Defs->Add(std::make_unique<game::GenericNPCDef>(defName)));
  auto* npc = new T(h.level(), *def, {}, ni::NiMatrix3());
  npc->SetOwner(&h.level());
  npc->SetInstanceId(id);
  npc->SetName(name.c_str());
  npc->health = 100.0f;
  return npc;
}

// Sends orders to characters of the right and the wrong kind in a single tick. An order must take
// effect only on its own kind of object; the others must pass without a report, except the cannon
// order to a type 5 character that is no boss.
TEST(PlayerNativesTest, SpecialCharactersAreCheckedBeforeTheirOrders) {
  ScriptImageBuilder b;
  for (const char* target : {"turret", "gun", "guard"}) CallNative(b, 134, {S(target), std::uint32_t{0x101}});
  CallNative(b, 138, {S("boss")});
  for (int i = 0; i < 2; ++i) CallNative(b, 141, {S("guard"), 1.0f, 0.0f, 0.0f});  // type 5, no boss
  CallNative(b, 141, {S("turret"), 1.0f, 0.0f, 0.0f});                            // not type 5: silent
  for (const char* target : {"guard", "Nobody"}) {
    CallNative(b, 138, {S(target)});
    CallNative(b, 139, {S(target), S("Start")});
    CallNative(b, 140, {S(target), S("Start"), S("fire")});
  }
  EndScript(b);
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Character* guard = AddCharacter(h, "guard", "def_guard", {}, 1001);
  guard->characterType = 5;
  // Shares its definition name with the real gun turret below but is built as a plain character,
  // so the name alone must not be enough for the shield order.
  AddCharacter(h, "turret", "GunTurret", {}, 1002);  // no generic NPC
  auto* gun = AddKind<game::GunTurret>(h, "gun", "GunTurret", 1003);
  gun->shieldOnFinished = true;  // an earlier shield-on has played out
  auto* boss = AddKind<game::Destructor>(h, "boss", "DESTRUCTOR", 1004);
  // The script has no waits, so this one tick runs all its orders and the capture holds every
  // report they make.
  testing::internal::CaptureStderr();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(gun->shieldOn);
  EXPECT_FALSE(gun->shieldOnFinished) << "the transition plays anew";
  EXPECT_TRUE(boss->rearming) << "the definition's name in any case";
  // The guard gets the cannon order twice, yet one report is expected: a repeat is not reported
  // again.
  EXPECT_EQ(CountReports(err, "NOT PORTED native 0:141 ZsFireCannon\n"), 1u);
  EXPECT_EQ(CountReports(err, "NOT PORTED native"), 1u) << "every other order finds no kind to act on, silently";
}

}  // namespace
}  // namespace zov::script::test
