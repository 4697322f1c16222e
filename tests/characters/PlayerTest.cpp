// The player: spawn and fields, the pad controls, the movement on a floor, ladders, ledges
// and landings.
#include "characters/Player.h"

#include <cmath>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "base/GameGlobals.h"
#include "characters/CharacterDefFactory.h"
#include "characters/PlayerDef.h"
#include "scene/NiCamera.h"
#include "scene/NiSequence.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/characters/PlayerRig.h"
#include "tests/world/PhysicsTestScene.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::PlayerRig;

// A floor at y = 0 over [-50, 50] in x and z.
phys::testing::PhysicsTestScene PlayerFloor() {
  // Callers keep the returned scene in a local declared before their rig, so the rig is destroyed
  // while the scene still exists.
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  return phys::testing::LoadPhysicsScene(builder);
}

TEST(PlayerTest, SpawnNamesTypesAndModelsIgnoringCase) {
  struct Case {
    const char* def;
    std::uint32_t type;
    const char* model;
  };
  // RailgunVek is Vek although the name does not come first, while vekk, which begins with it, is
  // nobody: neither a prefix nor a plain substring decides. An unknown name is no error; it gives
  // type 0 and the model name Player.
  for (const Case& c : {Case{"VEK-1-3", 1, "Vek"}, Case{"RailgunVek", 1, "Vek"}, Case{"Yssel", 2, "Yssel"},
                        Case{"KROSSO", 3, "Krosso"}, Case{"rodent", 4, "PlumgartRat"}, Case{"vekk", 0, "Player"}}) {
    PlayerRig rig(c.def);
    EXPECT_EQ(rig.player->characterType, c.type) << c.def;
    EXPECT_EQ(rig.player->modelName, c.model) << c.def;
    EXPECT_EQ(rig.level.Player, rig.player);
    EXPECT_EQ(rig.player->OwnerRef, &rig.level);
  }
  PlayerRig rig("krosso");
  // The sound events go by the definition's name too, and an unknown name leaves the list empty.
  EXPECT_EQ(rig.def.soundEvents.size(), 43u);
  PlayerRig none("someone");
  EXPECT_TRUE(none.def.soundEvents.empty());
}

TEST(PlayerTest, DefaultsOfTheControlMapCombosAndTimers) {
  PlayerRig rig;
  const Player& p = *rig.player;
  EXPECT_EQ(p.controlMap.current[24], 5);  // B jumps
  EXPECT_EQ(p.controlMap.presets[5][29], 11);
  EXPECT_EQ(p.controlMap.presets[6][29], 0);
  EXPECT_EQ(p.controlMap.presets[8][29], 0);
  EXPECT_EQ(p.attackTimer, -10.0f);
  EXPECT_EQ(p.surfaceDamageTime, -10.0f);
  // The two search timers start differently: the ladder rig below has to raise its timer to 1
  // before a grab, while the ledge rig catches at once with the value given here.
  EXPECT_EQ(p.ladderSearchTimer, 0.0f);
  EXPECT_EQ(p.ledgeSearchTimer, 1.0f);
  EXPECT_EQ(p.punchCombos[3][4], 6);
  EXPECT_EQ(p.kickCombos[1][0], 2);
  EXPECT_EQ(p.health, 100.0f);
}

TEST(PlayerTest, ASecondPlayerLeavesTheLevelsPlayerAndTakesOverWhenTheFirstGoes) {
  PlayerRig rig;
  auto* second = static_cast<Player*>(rig.def.SpawnPlayer(rig.level, &rig.level, {}, ni::NiMatrix3(), "two"));
  EXPECT_EQ(rig.level.Player, rig.player);
  EXPECT_EQ(rig.level.Players.size(), 2u);
  // rig.player dangles from here on. The rig's destructor does not touch it, and the test reads
  // only the level's pointer, which passes to the remaining player and becomes null after the last
  // one.
  delete static_cast<GameObject*>(rig.player);
  EXPECT_EQ(rig.level.Player, second);
  delete static_cast<GameObject*>(second);
  EXPECT_EQ(rig.level.Player, nullptr);
}

TEST(PlayerTest, RumbleTableAddDropAndFree) {
  RumbleTable table;
  table.Add(1.0f, 1.0f, 0.0f, 0);
  table.Add(1.0f, 1.0f, -1.0f, 0);
  EXPECT_EQ(table.remaining[0], 0.0f) << "no duration, no request";
  // The table has ten slots. The two refused requests took none, so request i lands in slot i,
  // slot 9 holds 0.9, and the eleventh is dropped instead of overwriting a running one. A duration
  // of 2 s is stored as its inverse, 0.5.
  for (int i = 0; i < 11; ++i) table.Add(0.1f * static_cast<float>(i), 0.5f, 2.0f, 1);
  EXPECT_EQ(table.strengthA[9], 0.1f * 9.0f);
  EXPECT_EQ(table.inverseDuration[9], 0.5f);
  // Practically run out, but not free: whatever counts the time down must end at exactly 0, or the
  // slot is lost to later requests.
  table.remaining[3] = 1e-9f;
  table.Add(0.75f, 0.75f, 1.0f, 2);
  EXPECT_NE(table.strengthA[3], 0.75f) << "a slot is free only at exactly 0";
  table.remaining[3] = 0.0f;
  table.Add(0.75f, 0.75f, 1.0f, 2);
  EXPECT_EQ(table.strengthA[3], 0.75f);
  EXPECT_EQ(table.shape[3], 2);
}

TEST(PlayerTest, TheStreamPointIsThePositionRaisedByTheBoundCentreInEitherView) {
  PlayerRig rig;
  Player& p = *rig.player;
  p.SetTranslate({3.0f, 4.0f, 5.0f});
  p.boundCenter = 2.5f;
  p.characterDef->fpsHeight = 7.0f;
  const ni::NiPoint3 position = p.GetTranslate();
  for (const bool firstPerson : {false, true}) {
    p.firstPerson = firstPerson;
    EXPECT_EQ(p.GetStreamPoint(), (position + ni::NiPoint3{0.0f, 2.5f, 0.0f})) << firstPerson;
  }
  // The loop ends with firstPerson set, so this is the first-person target point: 4 + 7 = 11,
  // against 4 + 2.5 = 6.5 for the stream point. The two must not be swapped for one another.
  EXPECT_EQ(p.GetTargetPoint(), (position + ni::NiPoint3{0.0f, 7.0f, 0.0f})) << "the eye";
}

TEST(PlayerTest, TheDeathPoseIsAnimation102OrADeathOfKindSeven) {
  PlayerRig rig;
  Player& p = *rig.player;
  auto pose = ni::NiNew<ni::NiSequence>();
  struct Case {
    float health;
    std::uint32_t deathKind;
    bool plays102;
    bool pose;
  };
  // Playing animation 102 is enough at any health, as the second case shows with 10 health left.
  // Without it the pose needs kind 7; kinds 2 and 3 do not count even when health is 0 or below.
  const Case cases[] = {{10.0f, 0, false, false}, {10.0f, 0, true, true}, {0.0f, 7, false, true},
                        {0.0f, 3, false, false},  {-5.0f, 2, false, false}, {0.0f, 2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.health << " kind " << c.deathKind << (c.plays102 ? " playing 102" : ""));
    p.health = c.health;
    p.deathKind = c.deathKind;
    p.animationTable[102] = pose.Get();
    p.currentSequence = c.plays102 ? pose.Get() : nullptr;
    EXPECT_EQ(p.IsInDeathPose(), c.pose);
  }
  // The pose is declared after the rig and so destroyed before it; the player's pointers to it are
  // emptied first.
  p.currentSequence = nullptr;
  p.animationTable[102] = nullptr;
}

TEST(PlayerTest, PadAxesPairsAndTheFirstPersonToggle) {
  PlayerRig rig;
  Player& p = *rig.player;
  ni::NiPoint3 move;
  ni::NiMatrix3 facing;
  // Full stick forward plus d-pad up clamps at 1; look is both sticks' Y, clamped.
  rig.Stick(0.0f, 1.0f);
  rig.Press(input::kButtonDpadUp);
  rig.Stick(0.0f, 0.5f, 1);
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.moveInput.y, 1.0f);
  EXPECT_EQ(p.lookInputY, 1.0f);
  // Below the clamp the parts can be told apart: look is 0.25 + 0.5 = 0.75, while the camera input
  // takes the right stick's 0.5 alone.
  rig.Stick(0.0f, 0.25f);
  rig.Press(input::kButtonDpadUp, 0.0f);
  p.UpdatePadControls(move, facing);
  EXPECT_NEAR(p.lookInputY, 0.75f, 1e-6f);
  EXPECT_NEAR(p.cameraInputY, 0.5f, 1e-6f);
  // Right stick click toggles the view; with entries 8 and 20 unassigned, entry 16 does.
  rig.Press(input::kButtonRightThumb);
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.actionBits & 0x20, 0x20);
  // A layout no step of the game builds (the map stays the default): the fallback rule alone.
  p.controlMap.current[8] = p.controlMap.current[20] = ControlMap::kNone;
  // The thumb button is still held, so the cleared bit shows that it no longer toggles the view in
  // this layout.
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.actionBits & 0x20, 0);
  p.controlMap.current[16] = input::kButtonY;
  rig.Press(input::kButtonY);
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.actionBits & 0x20, 0x20);
  // The right stick still reads 0.5, yet in this layout the camera gets nothing from it.
  EXPECT_EQ(p.cameraInputY, 0.0f);
  // The trigger pair of the third axis moves nothing.
  rig.Press(input::kButtonRightTrigger);
  p.UpdatePadControls(move, facing);
  EXPECT_EQ(p.moveInput.z, 0.0f);
}

TEST(PlayerTest, JumpPressCountsForAQuarterSecond) {
  ControlMap map;
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  pad.present = true;
  pad.buttons[input::kButtonB].value = 1.0f;
  int ticksWithJump = 0;
  for (int i = 0; i < 30; ++i) {
    // The press is newest at ages 0/60 to 15/60 s, both ends included, which makes 16 ticks. The
    // button stays down for all 30, so only the moment it goes down starts the count.
    map.UpdateHistory(&pad, TickLength);
    if (map.NewestPress() == 24) ++ticksWithJump;
  }
  EXPECT_EQ(ticksWithJump, 16) << "held, it does not repeat";
  // One tick with the button up is needed, or holding it on would not count as a new press.
  pad.buttons[input::kButtonB].value = 0.0f;
  map.UpdateHistory(&pad, TickLength);
  pad.buttons[input::kButtonB].value = 1.0f;
  pad.buttons[input::kButtonY].value = 1.0f;
  map.UpdateHistory(&pad, TickLength);
  EXPECT_EQ(map.NewestPress(), 25) << "the highest entry pressed in one tick is newest";
}

TEST(PlayerTest, RumbleShapesMixCapAndOff) {
  PlayerRig rig;
  Player& p = *rig.player;
  // MixRumble writes to the motors of the player's pad. The pad is set by hand because this test
  // never runs the pad controls.
  p.pad = &rig.pad;
  // A hump of 1 s peaks at its middle.
  p.rumble.Add(1.0f, 0.5f, 1.0f, 1);
  float peak = 0.0f;
  int peakTick = 0;
  // Sixty ticks cover the whole second; the extra one makes sure the time has run out. It must end
  // at exactly 0, the only value at which the table takes the slot for free.
  for (int i = 0; i < 61; ++i) {
    p.MixRumble(TickLength);
    if (rig.pad.motorLow > peak) {
      peak = rig.pad.motorLow;
      peakTick = i;
    }
  }
  EXPECT_NEAR(peak, 1.0f, 1e-3f);
  EXPECT_NEAR(peakTick, 30, 1);
  EXPECT_EQ(p.rumble.remaining[0], 0.0f);
  // Three full slots still send 1.0; off sends zeros and freezes the slots.
  for (int i = 0; i < 3; ++i) p.rumble.Add(1.0f, 1.0f, 1.0f, 0);
  p.MixRumble(TickLength);
  EXPECT_EQ(rig.pad.motorLow, 1.0f);
  EXPECT_EQ(rig.pad.motorHigh, 1.0f);
  p.rumbleOff = 1;  // what the script's rumble switch sets
  const float left = p.rumble.remaining[0];
  // While rumble is off the slot's time stands still, so a request goes on where it stopped once
  // rumble is on again.
  p.MixRumble(TickLength);
  EXPECT_EQ(rig.pad.motorLow, 0.0f);
  EXPECT_EQ(p.rumble.remaining[0], left);
  // Rising, falling and unknown shapes.
  p.rumbleOff = 0;
  // The three full requests would still be running and hide the shapes, so the whole table is
  // replaced.
  RumbleTable empty;
  p.rumble = empty;
  p.rumble.Add(1.0f, 0.0f, 1.0f, 2);
  p.rumble.Add(0.0f, 1.0f, 1.0f, 3);
  p.rumble.Add(1.0f, 1.0f, 1.0f, 7);
  // The first mix reads the shapes at time 0, before any time is taken off: the rising one gives 0
  // on the low motor and the falling one its full 1 on the high motor. The unknown shape 7 adds
  // nothing, or the low motor would not stay at 0.
  p.MixRumble(TickLength);
  EXPECT_EQ(rig.pad.motorLow, 0.0f);
  EXPECT_EQ(rig.pad.motorHigh, 1.0f);
}

TEST(PlayerTest, SpeedRowsOfTheStick) {
  struct Case {
    float x, y;
    float speed;
  };
  // Stick up is the camera's view (+x), which the player faces.
  for (const Case& c : {Case{0.0f, 0.5f, 5.0f}, Case{0.0f, 0.6f, 6.0f}, Case{0.0f, 0.95f, 15.0f},
                        Case{0.0f, 1.0f, 15.0f}, Case{0.0f, 0.3f, 5.0f}, Case{0.0f, 0.94f, 9.4f}}) {
    PlayerRig rig;
    // Set directly, past the pad, so that only the speed rule is measured.
    rig.player->moveInput = {c.x, c.y, 0.0f};
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = rig.player->rotation;
    rig.player->ComputeGroundMove(move, facing);
    EXPECT_NEAR(std::sqrt(move.Dot(move)), c.speed, 1e-4f) << c.y;
    EXPECT_NEAR(move.z, 0.0f, 1e-6f);
  }
  // Locked on, the facing turns at once; a move against the player's own forward walks.
  PlayerRig rig;
  rig.player->lockedOn = 1;
  // A full stick would run at 15; backing away while locked on gives walkSpeed, 10, and the
  // negative x shows that the player does go backwards.
  rig.Stick(0.0f, -1.0f);
  ni::NiPoint3 move;
  ni::NiMatrix3 facing = rig.player->rotation;
  rig.player->UpdatePadControls(move, facing);
  EXPECT_NEAR(std::sqrt(move.Dot(move)), 10.0f, 1e-4f);
  EXPECT_LT(move.x, 0.0f);
}

TEST(PlayerTest, ANinetyDegreeTurnTurnsOnTheSpotFirst) {
  PlayerRig rig;
  rig.Stick(1.0f, 0.0f);  // the camera's side: +z
  std::vector<float> moved;
  for (int i = 0; i < 5; ++i) {
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = rig.player->rotation;
    rig.player->UpdatePadControls(move, facing);
    // The turn comes back in `facing` and must be stored, or each call would start again from +x
    // and never get nearer.
    rig.player->rotation = facing;
    moved.push_back(std::sqrt(move.Dot(move)));
  }
  // 1.5 x 16 x 1/60 = 0.4 rad a tick: 1.571, 1.171, 0.771 still to go, then 0.371 < 0.45.
  EXPECT_EQ(moved, (std::vector<float>{0.0f, 0.0f, 0.0f, 15.0f, 15.0f}));
  // Four turns of 0.4 rad could reach 1.6, more than the 1.571 needed, so the last one stops at
  // the goal instead of swinging past it.
  EXPECT_NEAR(rig.player->rotation.m[2][0], 1.0f, 1e-5f) << "facing +z";
}

TEST(PlayerTest, WalksForwardOnTheFloor) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  struct Case {
    float stick;
    float travel;
  };
  // Sixty ticks cover the distance of 59: 15 becomes 14.75, 5 becomes 4.92 and 6 becomes 5.9. The
  // power of two is far too small to change 59 in a double.
  const double factor = (59.0 + std::ldexp(1.0, -60)) / 60.0;
  for (const Case& c : {Case{1.0f, static_cast<float>(15.0 * factor)}, Case{0.5f, static_cast<float>(5.0 * factor)},
                        Case{0.6f, static_cast<float>(6.0 * factor)}}) {
    PlayerRig rig("vek", {0.0f, 1.0f, 0.0f});
    // The player starts one unit up and needs the time to fall. The start point is read only
    // afterwards, so the fall is not part of the walk.
    rig.Ticks(60);
    ASSERT_NEAR(rig.Foot().y, 0.0f, 0.02f) << "settled on the floor";
    const ni::NiPoint3 start = rig.Foot();
    rig.Stick(0.0f, c.stick);
    for (int i = 0; i < 60; ++i) {
      rig.Tick();
      ASSERT_TRUE(rig.player->body->grounded) << i;
      // Compared with the whole mask, so all of its bits must be set, not just one of them.
      ASSERT_EQ(rig.player->body->contactFlags & phys::kCharStepOrFloor, phys::kCharStepOrFloor) << i;
    }
    EXPECT_NEAR(rig.Foot().x - start.x, c.travel, 0.05f) << c.stick;
    EXPECT_LT(std::fabs(rig.Foot().z - start.z), 0.01f);
  }
}

TEST(PlayerTest, GroundGraceLastsFiveHundredthsOfASecond) {
  PlayerRig rig;
  rig.player->body->grounded = false;
  // Without ground contact the answer rests on airTime alone: 2/60 s is still within the grace,
  // 3/60 s is exactly 0.05 and already out.
  rig.player->airTime = 0.0f;
  EXPECT_TRUE(rig.player->IsOnGround());
  rig.player->airTime = 3.0f / 60.0f;
  EXPECT_FALSE(rig.player->IsOnGround()) << "0.05 s and more is off the ground";
  rig.player->airTime = 2.0f / 60.0f;
  EXPECT_TRUE(rig.player->IsOnGround());
}

// A rig whose player has a model with the animations named, each `seconds` long but those
// given their own length in `lengths`.
struct AnimatedRig : PlayerRig {
  // The base constructor has already spawned the player when the archive is built. The order
  // therefore matters: the definition gets the animations, then counts its variants, and only then
  // does the player's Init run on it.
  AnimatedRig(const std::string& defName, const char* rootBone, std::initializer_list<unsigned> indices,
              float seconds = 0.25f, std::map<unsigned, float> lengths = {}, ni::NiPoint3 foot = {})
      : PlayerRig(defName, foot) {
    fixtures::CharacterArchiveBuilder archive;
    archive.rootBone = rootBone;
    for (unsigned index : indices) {
      const auto own = lengths.find(index);
      archive.Add(test::Seq(test::Anim(index), own != lengths.end() ? own->second : seconds));
    }
    test::Deliver(def, archive.Build());
    def.ComputeVariantCounts();
    player->Init();
  }
  // With nothing playing the answer is 0, so an expected speed fails the test instead of reading
  // through a null pointer.
  float Frequency() {
    ni::NiSequence* sequence = player->currentSequence;
    return sequence != nullptr ? sequence->GetReferenceController()->frequency : 0.0f;
  }
};


TEST(PlayerTest, YsselDodgeShrinksHerAndRestoresTheDefinitionsBounds) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  // Of the dodges, 95 goes to her right, 96 back and 97 forward. All last the default 0.25 s here,
  // about 15 ticks.
  AnimatedRig rig("yssel", test::kYsselBone, {0, 94, 95, 96, 97});
  ASSERT_EQ(rig.player->characterType, 2u);
  rig.Ticks(10);
  ASSERT_TRUE(rig.player->body->grounded);
  rig.Press(input::kButtonRightTrigger);
  rig.Stick(1.0f, 0.0f);  // to her right
  rig.Tick();
  EXPECT_TRUE(rig.player->IsAnimationPlaying(95));
  // Trigger and stick are let go at once, so that no second dodge follows while the end of this
  // one is awaited.
  rig.Press(input::kButtonRightTrigger, 0.0f);
  rig.Stick(0.0f, 0.0f);
  rig.Tick();
  EXPECT_EQ(rig.player->boundHeight, 2.5f);
  EXPECT_EQ(rig.player->body->halfExtents.y, 2.5f);
  // Thirty ticks are twice the dodge's length; the limit lets a dodge that never restores the
  // bounds fail below instead of looping for ever.
  for (int i = 0; i < 30 && rig.player->boundHeight == 2.5f; ++i) rig.Tick();
  EXPECT_EQ(rig.player->boundHeight, rig.def.boundHeight);
  EXPECT_EQ(rig.player->boundCenter, rig.def.boundCenter);
  // Both changes of size have to keep the foot where it is, or she would sink in or hop as the
  // body grows back.
  EXPECT_NEAR(rig.Foot().y, 0.0f, 0.02f) << "kept on the floor";
}

// A checkpoint reload cutting her dodge short gives her the definition's bounds at once, on
// her feet at the respawn point: the dodge's own end, which restores them, never comes.
TEST(PlayerTest, ARespawnMidDodgeGivesYsselHerDefinitionsBounds) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  AnimatedRig rig("yssel", test::kYsselBone, {0, 94, 95, 96, 97});
  rig.Ticks(10);
  ASSERT_TRUE(rig.player->body->grounded);
  rig.Press(input::kButtonRightTrigger);
  rig.Stick(1.0f, 0.0f);
  rig.Tick();
  rig.Press(input::kButtonRightTrigger, 0.0f);
  rig.Stick(0.0f, 0.0f);
  rig.Tick();
  ASSERT_EQ(rig.player->boundHeight, 2.5f);
  rig.player->RespawnAt({4.0f, 0.0f, 2.0f}, ni::NiMatrix3());
  EXPECT_EQ(rig.player->boundHeight, rig.def.boundHeight);
  EXPECT_EQ(rig.player->boundCenter, rig.def.boundCenter);
  // The body's half height is compared with the centre's height: a box standing on the foot
  // reaches as far below its centre as above it.
  EXPECT_EQ(rig.player->body->halfExtents.y, rig.def.boundCenter);
  EXPECT_NEAR(rig.Foot().x, 4.0f, 1e-5f);
  EXPECT_NEAR(rig.Foot().y, 0.0f, 1e-5f);
  // Half a second is longer than the whole dodge, so anything it left behind to happen at its end
  // would show here.
  rig.Ticks(30);
  EXPECT_EQ(rig.player->boundHeight, rig.def.boundHeight);
  EXPECT_NEAR(rig.Foot().y, 0.0f, 0.02f) << "stands on the floor";
}

// Whatever cuts Yssel's dodge short gives her the definition's bounds back while the dodge
// would still run, and they stay hers: a grab (at once, as the hold begins) and its release,
// a script's animation (as ZsCharacterAnimate plays it) and her death. The dodge lasts a
// second; each road cuts it a thirtieth of a second in.
TEST(PlayerTest, WhateverCutsYsselsDodgeShortGivesHerBoundsBack) {
  enum Road { kGrab, kScriptAnimation, kDeath };
  struct Case {
    const char* what;
    Road road;
  };
  for (const Case& c : {Case{"a grab and its release", kGrab}, Case{"a script's animation", kScriptAnimation},
                        Case{"her death", kDeath}}) {
    SCOPED_TRACE(c.what);
    phys::testing::QueryStateGuard guard;
    auto scene = PlayerFloor();
    std::vector<fixtures::CharacterArchiveBuilder::Sequence> sequences;
    for (unsigned index : {0u, 77u, 78u, 79u, 80u, 81u, 239u, 263u, 264u}) sequences.push_back(test::Seq(test::Anim(index)));
    // The dodges last a full second, the rest 0.25 s, so the restored bounds seen below cannot
    // come from a dodge that simply ran out.
    for (unsigned index : {94u, 95u, 96u, 97u}) sequences.push_back(test::Seq(test::Anim(index), 1.0f));
    test::CombatRig rig("yssel", sequences);
    Player& p = *rig.player;
    rig.Ticks(10);
    ASSERT_TRUE(p.body->grounded);
    rig.Press(input::kButtonRightTrigger);
    rig.Stick(1.0f, 0.0f);
    rig.Tick();
    rig.Press(input::kButtonRightTrigger, 0.0f);
    rig.Stick(0.0f, 0.0f);
    rig.Tick();
    ASSERT_TRUE(p.IsAnimationPlaying(95));
    ASSERT_EQ(p.boundHeight, 2.5f);

    test::Target* grabber = nullptr;
    ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
    // The hand hangs in the level's scene before the grab, and the local pointer keeps the node
    // alive for the whole case.
    rig.level.SceneRoot->AttachChild(hand.Get());
    switch (c.road) {
      case kGrab:
        grabber = rig.AddTarget({5.0f, 0.0f, 0.0f});
        p.AttachToGrabber(grabber, hand.Get());
        ASSERT_EQ(p.GetGrabber(), grabber);
        EXPECT_EQ(p.boundHeight, rig.def.boundHeight) << "given back as the hold begins";
        // Half a second in the hold and the two ticks below still leave the dodge's own second
        // unfinished, so its normal end cannot be what restores the bounds.
        rig.Ticks(30);
        p.ReleaseGrab(false);
        ASSERT_EQ(p.GetGrabber(), nullptr);
        break;
      case kScriptAnimation:
        p.PlayAnimation(p.FindSequence(test::Anim(0).c_str()), true, false, true, -TickLength);
        break;
      case kDeath:
        // Ten times her 100 health, with nobody named as the attacker.
        p.TakeDamage(1000.0f, nullptr);
        break;
    }
    rig.Ticks(2);
    ASSERT_FALSE(p.IsAnimationPlaying(95)) << "the dodge is cut short";
    EXPECT_EQ(p.boundHeight, rig.def.boundHeight);
    EXPECT_EQ(p.boundCenter, rig.def.boundCenter);
    // These two seconds pass the moment the dodge would have ended, so an end that came late and
    // changed her bounds again would be caught.
    rig.Ticks(120);
    EXPECT_EQ(p.boundHeight, rig.def.boundHeight) << "two seconds on";
    EXPECT_EQ(p.boundCenter, rig.def.boundCenter);
    EXPECT_EQ(p.body->halfExtents.y, rig.def.boundCenter);
  }
}

// The dodge turns her to the stick's direction (or square to it for the side dodges) before
// the step that keeps her facing: the camera looks along +x, the stick's x is +z.
TEST(PlayerTest, YsselsDodgeTurnsHerToTheStick) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  constexpr float h = 0.70710678f;
  struct Case {
    float x, y;
    unsigned animation;
    ni::NiPoint3 forward;
  };
  // A stick of (h, h) points to (h, 0, h) in the world, and the forward dodge 97 faces it. For
  // (-h, -h) the direction is the opposite, and the backward dodge 96 leaves her facing away from
  // it, (h, 0, h) again. A pure side dodge keeps +x, square to the stick's +z.
  for (const Case& c : {Case{h, h, 97, {h, 0.0f, h}}, Case{-h, -h, 96, {h, 0.0f, h}}, Case{1.0f, 0.0f, 95, {1, 0, 0}},
                        Case{-h, h, 97, {h, 0.0f, -h}}}) {
    AnimatedRig rig("yssel", test::kYsselBone, {0, 94, 95, 96, 97});
    rig.Ticks(10);
    ASSERT_TRUE(rig.player->body->grounded);
    rig.Press(input::kButtonRightTrigger);
    rig.Stick(c.x, c.y);
    rig.Tick();
    EXPECT_TRUE(rig.player->IsAnimationPlaying(c.animation)) << c.x << " " << c.y;
    const ni::NiPoint3 forward = rig.player->rotation.GetColumn(0);
    EXPECT_NEAR(forward.x, c.forward.x, 1e-3f) << c.x << " " << c.y;
    EXPECT_NEAR(forward.y, 0.0f, 1e-3f) << c.x << " " << c.y;
    EXPECT_NEAR(forward.z, c.forward.z, 1e-3f) << c.x << " " << c.y;
  }
}

TEST(PlayerTest, YsselTriggerWithAStillStickStandsWithoutDodging) {
  PlayerRig rig("yssel");
  rig.player->characterType = 2;
  rig.player->body->grounded = true;
  rig.Press(input::kButtonRightTrigger);
  // The stick's length is about 0.36, which without the trigger would move her at sneak speed. The
  // trigger takes it over: both the input and the move are zero, and no dodge direction is set.
  rig.Stick(0.2f, 0.3f);  // under the half the dodge needs
  ni::NiPoint3 move;
  ni::NiMatrix3 facing = rig.player->rotation;
  rig.player->UpdatePadControls(move, facing);
  EXPECT_EQ(rig.player->moveInput, (ni::NiPoint3{}));
  EXPECT_EQ(move, (ni::NiPoint3{}));
  EXPECT_EQ(rig.player->dodgeLeft + rig.player->dodgeRight + rig.player->dodgeBack + rig.player->dodgeForward, 0);
}

TEST(PlayerTest, YsselWindSpendsOneWholeCharge) {
  for (float charge : {0.5f, 1.0f}) {
    // The rig is new each time, because a wind changes the charge, the count and the request that
    // the next case reads.
    PlayerRig rig("yssel");
    rig.player->body->grounded = true;
    rig.player->chargeLevel = charge;
    rig.Press(input::kButtonA);
    rig.Press(input::kButtonX);
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = rig.player->rotation;
    rig.player->UpdatePadControls(move, facing);
    // The wind takes a whole charge: half of one is refused and kept.
    const bool blows = charge >= 1.0f;
    EXPECT_EQ(rig.player->chargeAttackRequest, blows ? 1 : 0) << charge;
    EXPECT_EQ(rig.player->windAttackCount, blows ? 1u : 0u) << charge;
    EXPECT_FLOAT_EQ(rig.player->chargeLevel, blows ? charge - 1.0f : charge);
  }
  // A new player has no charge, so the same two buttons must ask for nothing.
  PlayerRig rig("yssel");
  rig.player->body->grounded = true;
  rig.Press(input::kButtonA);
  rig.Press(input::kButtonX);
  ni::NiPoint3 move;
  ni::NiMatrix3 facing = rig.player->rotation;
  rig.player->UpdatePadControls(move, facing);
  EXPECT_EQ(rig.player->chargeAttackRequest, 0) << "no charge, no wind";
}

TEST(PlayerTest, KrossoAsksForTheSpinFlameWithBothAttacksAndACharge) {
  for (float charge : {1.5f, 0.0f}) {
    PlayerRig rig("krosso");
    Player& p = *rig.player;
    p.body->grounded = true;
    p.chargeLevel = charge;
    rig.PressControl(test::kAttack0);
    rig.PressControl(test::kAttack1);
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = p.rotation;
    p.UpdatePadControls(move, facing);
    const bool spins = charge > 0.0f;
    EXPECT_EQ(p.chargeAttackRequest, spins ? 1 : 0) << charge;
    // The spin costs one whole unit, 1.5 - 1 = 0.5, and a refused one leaves the charge as it was.
    EXPECT_FLOAT_EQ(p.chargeLevel, spins ? 0.5f : 0.0f);
    if (spins) {
      // Were the inputs left standing, an ordinary attack could start beside the spin.
      EXPECT_EQ(p.attackInput0 + p.attackInput1, 0.0f) << "the spin takes both attack inputs";
      EXPECT_FALSE(p.attackRequest0 || p.attackRequest1);
    }
  }
}

TEST(PlayerTest, TheRecentrePressReachesTheChaseCameraOnlyWhenFree) {
  for (bool onLadder : {false, true}) {
    PlayerRig rig;
    Player& p = *rig.player;
    p.body->grounded = true;
    p.onLadder = onLadder ? 1 : 0;
    // Entry 26 is the recentre control. The ground contact is the same in both cases, so the
    // ladder alone makes the difference.
    rig.PressControl(26);
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = p.rotation;
    p.UpdatePadControls(move, facing);
    EXPECT_EQ(rig.level.CameraRef->RecentreRequested(), !onLadder) << onLadder;
  }
}

TEST(PlayerTest, SpinFlameIsCappedAndHitsAgainTwiceASecond) {
  PlayerRig rig("krosso");
  // The old velocity of 100 and the asked move of 40 both lie above the limit of 30, so the result
  // can only come from the cap.
  rig.player->lastVelocity = {100.0f, 0.0f, 0.0f};
  ni::NiPoint3 move{40.0f, 0.0f, 0.0f};
  rig.player->UpdateSpinFlame(move);
  EXPECT_NEAR(std::sqrt(move.Dot(move)), 30.0f, 1e-4f);
  EXPECT_EQ(rig.player->rumble.remaining[0], 0.3f);
  int clears = 0;
  rig.player->overlayStart = 0.0f;  // an overlay started at clock 0, as the loop's clock counts from there
  for (int i = 1; i <= 120; ++i) {
    rig.player->clock = static_cast<float>(i) * TickLength;
    // One entry is put back before each call, so every emptying is counted once. An emptied list
    // is what lets the flame hit the same target again.
    rig.player->hitList.assign(1, nullptr);
    ni::NiPoint3 m;
    rig.player->UpdateSpinFlame(m);
    if (rig.player->hitList.empty()) ++clears;
  }
  EXPECT_EQ(clears, 4) << "at 0.5, 1.0, 1.5 and 2.0 s";
}

TEST(PlayerTest, KrossosSpinFlameRunsThroughInTheTickLoop) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  AnimatedRig rig("krosso", test::kKrossoBone, {0, 98, 187, 188, 189, 190}, 0.5f);
  rig.Ticks(10);
  ASSERT_TRUE(rig.player->body->grounded);
  rig.player->chargeLevel = 1.0f;
  rig.Press(input::kButtonA);
  rig.Press(input::kButtonX);
  rig.Tick();
  rig.Press(input::kButtonA, 0.0f);
  rig.Press(input::kButtonX, 0.0f);
  // The flame loop runs as the overlay over the finished start; later stages first.
  std::vector<int> stages;
  for (int i = 0; i < 8 * 60; ++i) {
    // The start, 187, still counts as playing beneath the overlay. Looking from the last stage
    // down finds the furthest one reached; from the first up, 187 would hide the loop.
    for (const int index : {190, 189, 188, 187}) {
      if (!rig.player->IsAnimationPlaying(index)) continue;
      // Only changes are noted, so a stage that lasts many ticks appears once and a return to an
      // earlier one would show up as an extra entry.
      if (stages.empty() || stages.back() != index) stages.push_back(index);
      break;
    }
    rig.Tick();
  }
  EXPECT_EQ(stages, (std::vector<int>{187, 188, 189, 190}));
}

TEST(PlayerTest, LandingRecoveryRunsThreeTimesFasterOnAJump) {
  AnimatedRig rig("yssel", test::kYsselBone, {0, 29});
  rig.player->body->grounded = true;
  rig.player->PlayAnimation(rig.player->animationTable[29], true, true, true, rig.player->clock);
  // The jump is asked for while the landing 29 still plays. It does not cut the landing off but
  // triples its rate and notes that in jumpSpeedUp.
  rig.player->jumpRequest = true;
  rig.player->UpdateAnimation(TickLength);
  EXPECT_FLOAT_EQ(rig.Frequency(), 3.0f);
  EXPECT_EQ(rig.player->jumpSpeedUp, 1);
}

// A respawn (or a quick load) stops what plays, however it was started: a landing or a death
// cut short leaves the player free to jump again.
TEST(PlayerTest, ARespawnDuringALongLandingOrDeathLeavesThePlayerFreeToJump) {
  phys::testing::QueryStateGuard guard;
  auto scene = PlayerFloor();
  for (const bool dies : {false, true}) {
    // Landing 29 and death 77 last 5 s, far longer than the ten ticks after the respawn. If either
    // went on playing, the jump at the end would be held back.
    AnimatedRig rig("vek", test::kVekBone, {0, 27, 28, 29, 77}, 0.25f, {{29, 5.0f}, {77, 5.0f}});
    Player& p = *rig.player;
    rig.Ticks(10);
    ASSERT_TRUE(p.body->grounded);
    // A jump on the spot, and the landing that follows it.
    rig.PressControl(24);
    rig.Tick();
    rig.PressControl(24, 0.0f);
    ASSERT_TRUE(p.IsAnimationPlaying(27));
    // At most five seconds are given to come down, so a jump that never lands fails the next check
    // instead of hanging.
    for (int i = 0; i < 300 && !p.IsAnimationPlaying(29); ++i) rig.Tick();
    ASSERT_TRUE(p.IsAnimationPlaying(29)) << "landed";
    if (dies) {
      p.TakeDamage(1000.0f, nullptr);
      rig.Tick();
      ASSERT_TRUE(p.IsAnimationPlaying(77)) << "dying";
    }
    p.RespawnAt({0.0f, 0.0f, 0.0f}, ni::NiMatrix3());
    rig.Ticks(10);
    // The control was released after the first jump, so this is a new press.
    rig.PressControl(24);
    rig.Tick();
    EXPECT_TRUE(p.IsAnimationPlaying(27)) << dies;
  }
}

TEST(PlayerTest, SkidAfterARunOfMoreThanOneAndAHalfSeconds) {
  // The two run times lie on either side of the 1.5 s limit; everything else is the same.
  for (float run : {1.6f, 1.4f}) {
    AnimatedRig rig("vek", test::kVekBone, {0, 106});
    rig.player->lastRunTime = run;
    rig.player->lastVelocity = {15.0f, 0.0f, 0.0f};
    bool mayChoose = true;
    // The speeds passed are 0, so the player has just stopped from a run at 15. The limits 2.5,
    // 7.5 and 12.5 lie halfway between the rig's speeds 0, 5, 10 and 15.
    rig.player->ChooseLocomotionAnimation(mayChoose, 0.0f, 0.0f, 0.0f, 2.5f, 7.5f, 12.5f, TickLength);
    EXPECT_EQ(rig.player->IsAnimationPlaying(106), run > 1.5f) << run;
  }
}

TEST(PlayerTest, IdleVariantsAtTwelveAndSpecialIdlesAtThirtySeconds) {
  AnimatedRig rig("vek", test::kVekBone, {0, 1, 9});
  Player& p = *rig.player;
  // Animations 0 and 1 are the two idles and 9 the single fidget. The counts come from the
  // delivered animations, and the choice below depends on them.
  ASSERT_EQ(rig.def.idleCount, 2);
  ASSERT_EQ(rig.def.fidgetCount, 1);
  auto choose = [&](float idle) {
    p.idleTime = idle;
    // A new idle is chosen only when the running one has come round, so the flag is set by hand
    // for each draw.
    p.finished = true;  // the idle loop came round
    bool mayChoose = true;
    p.ChooseLocomotionAnimation(mayChoose, 0.0f, 0.0f, 0.0f, 2.5f, 7.5f, 12.5f, TickLength);
  };
  p.PlayAnimation(p.animationTable[0], false, true, true, p.clock);
  choose(11.0f);
  EXPECT_TRUE(p.IsAnimationPlaying(0));
  bool variant = false;
  // The draw may pick the plain idle again, so up to forty tries are allowed before the test gives
  // up.
  for (int i = 0; i < 40 && !variant; ++i) {
    choose(12.0f);
    variant = p.IsAnimationPlaying(1);
  }
  EXPECT_TRUE(variant) << "a plain idle is drawn each tick until the other one plays";
  choose(30.0f);
  EXPECT_TRUE(p.IsAnimationPlaying(9));
  // The special idle starts the wait anew, or it would be chosen again at every loop from here on.
  EXPECT_EQ(p.idleTime, 0.0f);
}

TEST(PlayerTest, SpawnsAtStartOfTheSyntheticLevelAndWalksBehindTheChaseCamera) {
  // The other tests get the names loaded by their rig; this one builds its level from files and
  // has to load them itself.
  test::LoadAnimationNames();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  LevelLoadOptions options;
  options.readFile = files.MakeReader();
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", options, loaded)) << loaded.error;
  LevelData& level = *loaded.level;
  Player* player = level.Player;
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->modelName, "Vek");
  EXPECT_EQ(player->InstanceName, "PLAYER");
  // The spawn point is one unit above the floor, which is why the ticks below let the player
  // settle first.
  EXPECT_EQ(player->GetTranslate(), (ni::NiPoint3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(player->rotation, ni::NiMatrix3());
  auto* def = dynamic_cast<PlayerDef*>(loaded.defs->Find("vek"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->runSpeed, 15.0f);
  EXPECT_EQ(def->sneakSpeed, 5.0f);
  ASSERT_EQ(level.Stages.size(), 1u);
  EXPECT_EQ(level.Stages[0]->Ladders.size(), 1u);
  ASSERT_EQ(level.EdgeSets.size(), 1u);
  EXPECT_EQ(level.EdgeSets[0].Edges.size(), 2u);

  test::RemoveStageObjects(*level.Stages[0], "Crate");  // the walk crosses the bare floor

  // The character tick's two phases around the physics step, as the session runs them.
  level.PhysicRef->enabled = true;
  input::Pad& pad = *level.Pads->pads[0];
  pad.present = true;
  for (input::Pad::Stick& stick : pad.sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;
  auto tick = [&] {
    player->Update(TickLength, 0);
    level.PhysicRef->AddTime(TickLength);
    level.PhysicRef->Step();
    // An ASSERT leaves only the lambda, so after a failure here the loops around it still go on.
    ASSERT_TRUE(player->Update(TickLength, 1));
  };
  for (int i = 0; i < 60; ++i) tick();
  ASSERT_NEAR(player->GetTranslate().y, 0.0f, 0.02f) << "settled on the floor";
  // Stick up means the way the camera looks. Placing the camera behind the settled player before
  // the start keeps the walk along +x, which the check on z relies on.
  level.CameraRef->SnapChase();
  level.CameraRef->Apply();
  const ni::NiPoint3 start = player->GetTranslate();
  pad.sticks[0].y = PlayerRig::Raw(1.0f);
  for (int i = 0; i < 60; ++i) {
    tick();
    ASSERT_TRUE(player->body->grounded) << i;
  }
  // The same distance as on the plain test floor: 15 x 59 / 60 = 14.75.
  EXPECT_NEAR(player->GetTranslate().x - start.x, 14.75f, 0.05f);
  EXPECT_LT(std::fabs(player->GetTranslate().z - start.z), 0.01f);
}

// A player whose damage the tests see (the character's own damage is the tick's).
class HurtPlayer : public Player {
 public:
  // Built directly instead of through SpawnPlayer, so that the overridden TakeDamage is the one
  // called. The tests declare it after the rig, so it is destroyed while the level still exists.
  HurtPlayer(LevelData& level, PlayerDef& def) : Player(level, def, {}, ni::NiMatrix3(), "Vek") {}
  // Only the amount is noted and taken off; nothing else of a hit happens, so each entry in
  // `taken` is one call.
  void TakeDamage(float amount, Character*) override {
    taken.push_back(amount);
    health -= amount;
  }
  std::vector<float> taken;
};

TEST(PlayerTest, LandingDepthsDecideTheDamage) {
  struct Case {
    float depth;
    std::vector<float> taken;
    bool dead;
  };
  // Exactly 40 still costs only 25 health; anything deeper is deadly, with an amount far beyond
  // any health here and death kind 7. A fall of 21 costs nothing.
  for (const Case& c : {Case{40.5f, {55555.0f}, true}, Case{40.0f, {25.0f}, false}, Case{21.0f, {}, false}}) {
    PlayerRig rig;
    HurtPlayer player(rig.level, rig.def);
    player.Land(c.depth, 0.0f, 7.5f, 0.0f, 0.0f, {});
    EXPECT_EQ(player.taken, c.taken) << c.depth;
    EXPECT_EQ(player.deathKind == 7, c.dead) << c.depth;
  }
}

TEST(PlayerTest, DeepFallsTakeControlAndKillBelowAHundred) {
  for (float depth : {45.0f, 101.0f}) {
    PlayerRig rig;
    HurtPlayer player(rig.level, rig.def);
    // The foot is at 0, so the last ground height is also the depth of the fall so far.
    player.lastGroundHeight = depth;
    player.body->velocity.y = -50.0f;
    player.UpdateAnimation(TickLength);
    // Control is lost in both falls while still in the air. Damage before any landing comes only
    // in the one deeper than 100.
    EXPECT_FALSE(player.controllable) << depth;
    EXPECT_EQ(player.taken.empty(), depth < 100.0f) << depth;
  }
}

// ---- Ladders ----

struct LadderRig : PlayerRig {
  explicit LadderRig(float height = 20.0f, float footY = 0.0f) : PlayerRig("vek", {-2.0f, footY, 0.0f}) {
    stage = level.CreateStage("StageA");
    Ladder ladder;
    ladder.Position = {0.0f, 0.0f, 0.0f};
    ladder.Heading = 0.0f;  // its axis +x: push +x to climb
    ladder.Extra[1] = height;
    ladder.Valid = true;
    stage->Ladders.push_back(ladder);
    // The search timer has to stand at a full second before a grab; a new player starts at 0 and
    // would refuse the first step.
    player->ladderSearchTimer = 1.0f;
    player->body->gravity = {};
  }
  // One ladder step with the stick's world direction.
  void Step(ni::NiPoint3 direction) {
    player->moveDirection = direction;
    ni::NiPoint3 velocity{1.0f, 0.0f, 0.0f};
    ni::NiMatrix3 facing = player->rotation;
    // Only the ladder step runs, without physics, so every change of position in these tests comes
    // from UpdateLadder itself.
    player->UpdateLadder(velocity, facing);
  }
  Stage* stage;
};

TEST(PlayerTest, LadderAttachesWithinItsWindow) {
  struct Case {
    float height, footY;
    ni::NiPoint3 direction;
    bool attaches;
  };
  // The foot may be up to 0.4 below the ladder's base. A height of 7.1 falls just short of the 7.2
  // needed. The push may stray from the axis, but 45 degrees is too much, while (0.76, 0.65),
  // about 40.5 degrees, still grabs.
  for (const Case& c : {Case{20.0f, -0.399f, {1, 0, 0}, true}, Case{20.0f, -0.41f, {1, 0, 0}, false},
                        Case{7.1f, 0.0f, {1, 0, 0}, false},  // shorter than 4.5 + 2.7
                        Case{20.0f, 0.0f, {0.707f, 0, 0.707f}, false}, Case{20.0f, 0.0f, {0.76f, 0, 0.65f}, true}}) {
    LadderRig rig(c.height, c.footY);
    rig.player->SetTranslate({-2.0f, c.footY, 0.0f});
    rig.Step(c.direction);
    EXPECT_EQ(rig.player->onLadder != 0, c.attaches) << c.footY << " " << c.direction.x;
  }
  LadderRig invalid;
  invalid.stage->Ladders[0].Valid = false;
  invalid.Step({1, 0, 0});
  EXPECT_EQ(invalid.player->onLadder, 0);
}

TEST(PlayerTest, LadderClimbsItsSpeedPerTickAndJumpsOffForASecond) {
  LadderRig rig;
  rig.Step({1, 0, 0});
  ASSERT_NE(rig.player->onLadder, 0);
  EXPECT_NEAR(rig.Foot().x, -1.5f, 1e-5f) << "the climbing point: boundDepth in front";
  // Taken after the step that grabs, which moves the player to the climbing point, so that only
  // the climb is measured.
  const float y0 = rig.Foot().y;
  rig.Step({1, 0, 0});
  // ladderClimbSpeed counts per tick and not per second: 0.5 here makes 30 units a second.
  EXPECT_FLOAT_EQ(rig.Foot().y - y0, 0.5f);
  EXPECT_EQ(rig.player->climbVelocity, 0.5f);
  rig.player->jumpRequest = true;
  rig.Step({});
  EXPECT_EQ(rig.player->onLadder, 0);
  EXPECT_EQ(rig.player->body->velocity, (ni::NiPoint3{5.0f, 2.0f, 0.0f}));
  int ticks = 0;
  // The push towards the ladder is there from the first tick, so only the timer delays the grab.
  // The limit of 100 keeps a grab that never comes from hanging the test.
  while (rig.player->onLadder == 0 && ticks < 100) {
    rig.Step({1, 0, 0});
    ++ticks;
  }
  EXPECT_NEAR(ticks, 60, 1) << "a second later it grabs again";
}

// ---- Ledges ----

struct LedgeRig : PlayerRig {
  // The edge runs along x at height 10 and z = 0, and the player stands two units in front of it,
  // so +z pushes at the wall and -z pulls away.
  explicit LedgeRig(const std::string& defName = "vek") : PlayerRig(defName, {0.0f, 0.0f, -2.0f}) {
    EdgeSet set;
    Edge edge;
    edge.P0 = {-10.0f, 10.0f, 0.0f};
    edge.P1 = {10.0f, 10.0f, 0.0f};
    edge.MinX = -10.0f;
    edge.MaxX = 10.0f;
    edge.Valid = true;
    set.Edges.push_back(edge);
    level.EdgeSets.push_back(set);
    def.ledgeGrabDistance = 1.0f;
    def.ledgeGrabHeight = 9.0f;
  }
  void Step(ni::NiPoint3 direction, float vy = -5.0f) {
    player->moveDirection = direction;
    // Set again before every call, because the vertical speed decides whether a ledge may be
    // caught; the default of -5 is a fall.
    player->body->velocity.y = vy;
    ni::NiPoint3 move{1.0f, 0.0f, 0.0f};
    ni::NiMatrix3 facing = player->rotation;
    player->UpdateLedge(move, facing);
  }
};

TEST(PlayerTest, LedgeGrabHangsClimbsAndLetsGo) {
  {
    LedgeRig rig;
    rig.Step({0, 0, 1}, 5.0f);
    EXPECT_EQ(rig.player->ledgeHang, 0) << "no grab while rising";
    rig.Step({0, 0, 1});
    ASSERT_NE(rig.player->ledgeHang, 0);
    EXPECT_NE(rig.player->ledgeCatch, 0);
    // 10 - 9 = 1, from the edge's height and the definition's ledgeGrabHeight.
    EXPECT_NEAR(rig.Foot().y, 1.0f, 1e-5f) << "the grab height below the edge";
    EXPECT_NEAR(rig.Foot().z, -1.0f, 1e-5f) << "Vek hangs one unit out";
    // Half a second sideways is well beyond the 0.2 s that a push or a pull needs, so sideways
    // input does not count towards either.
    for (int i = 0; i < 30; ++i) rig.Step({1, 0, 0});
    EXPECT_NE(rig.player->ledgeHang, 0) << "sideways keeps the hang";
    EXPECT_EQ(rig.player->ledgeClimbUp, 0);
    // 0.2 s is 12 ticks, and the thirteenth is the first one past it.
    for (int i = 0; i < 13; ++i) rig.Step({0, 0, 1});
    EXPECT_NE(rig.player->ledgeClimbUp, 0) << "pushing at the wall climbs after 0.2 s";
  }
  {
    LedgeRig rig;
    rig.Step({0, 0, 1});
    ASSERT_NE(rig.player->ledgeHang, 0);
    for (int i = 0; i < 13; ++i) rig.Step({0, 0, -1});
    EXPECT_EQ(rig.player->ledgeHang, 0) << "pulling away lets go";
    // Each step first sets the speed to -5, so -25 is written by the let-go itself, on the
    // thirteenth and last step.
    EXPECT_EQ(rig.player->body->velocity.y, -25.0f);
    // Put back where the first catch worked, so that only the wait stands in the way of the next
    // one.
    rig.player->SetTranslate({0.0f, 0.0f, -2.0f});
    int ticks = 0;
    while (rig.player->ledgeHang == 0 && ticks < 100) {
      rig.Step({0, 0, 1});
      ++ticks;
    }
    EXPECT_NEAR(ticks, 60, 1) << "a second later it catches again";
  }
  {
    LedgeRig rig("yssel");
    rig.def.ledgeGrabHeight = 3.0f;
    rig.Step({0, 0, 1});
    ASSERT_NE(rig.player->ledgeHang, 0);
    // With the grab height set to 3 the foot would hang at 7. It hangs at 0.4, so Yssel's 9.6 does
    // not come from the definition; her distance from the wall, 0.5, also differs from Vek's.
    EXPECT_NEAR(rig.Foot().y, 10.0f - 9.6f, 1e-5f);
    EXPECT_NEAR(rig.Foot().z, -0.5f, 1e-5f);
  }
}

// The stick turns a free player 0.4 rad a tick; climbing up a ledge, hanging or interacting
// it turns nobody.
TEST(PlayerTest, TheStickTurnsNoOneWhoClimbsUpALedgeOrInteracts) {
  struct Case {
    const char* name;
    bool climbUp, interacting;
    bool turns;
  };
  for (const Case& c : {Case{"free", false, false, true}, Case{"climbing up", true, false, false},
                        Case{"interacting", false, true, false}}) {
    SCOPED_TRACE(c.name);
    PlayerRig rig;
    Player& p = *rig.player;
    p.ledgeSearchTimer = 1.0f;
    // A climb up starts from a hang, so both flags are set together.
    p.ledgeHang = p.ledgeClimbUp = c.climbUp ? 1 : 0;
    p.interacting = c.interacting ? 1 : 0;
    rig.Stick(1.0f, 0.0f);  // the camera's side: +z
    p.UpdateMovement(TickLength);
    // The movement step must not have ended the climb itself, or the facing below would prove
    // nothing.
    EXPECT_EQ(p.ledgeClimbUp, c.climbUp ? 1 : 0);
    // The angle of the forward axis in the floor plane, from +x towards +z; a free player makes
    // one turn of 1.5 x 16 / 60 = 0.4 rad.
    const float turned = std::atan2(p.rotation.m[2][0], p.rotation.m[0][0]);
    EXPECT_NEAR(turned, c.turns ? 0.4f : 0.0f, 1e-4f);
  }
}

TEST(PlayerTest, ALowCeilingRefusesTheLedge) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  // The slab at height 7 lies between the player and the edge at 10. The step below is the one
  // that catches in the ledge test, so only the ceiling can be the reason for the refusal.
  builder.AddFloor(-5.0f, 5.0f, -5.0f, 5.0f, 7.0f, 10.0f);  // 2.5 above the target point
  auto scene = phys::testing::LoadPhysicsScene(builder);
  LedgeRig rig;
  rig.Step({0, 0, 1});
  EXPECT_EQ(rig.player->ledgeHang, 0);
}

}  // namespace
}  // namespace zov::game
