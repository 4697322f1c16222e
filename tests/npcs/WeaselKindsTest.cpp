/*
 * Puts the weasel and its rolling variant through kills, knockbacks, landings and the roll, and
 * checks animations, health, sounds and effects. Both come from one Def and are told apart by the
 * instance name given to Make. A roll starts from gestureRequestA and goes through the curl (212),
 * the roll (213) and the uncurl (214), one tick at a time, with a "Weasel_Wind" impact beside it.
 * Tests about what happens during a roll set the rolling flag directly instead of playing the curl
 * first.
 */
#include <gtest/gtest.h>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/Impact.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "world/Stage.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;
using test::PlayedAnimation;

// Make uses this list twice, for the Def and for the archive, so that each index the Def knows has
// its animation in the archive.
std::vector<NpcAnimation> WeaselAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {78, 79, 80, 212, 213, 214}) list.push_back({index});
  return list;
}

struct WeaselKindsTest : ::testing::Test {
  WeaselKindsTest() { world.library.Add(std::make_unique<ImpactDef>("Rotating_Gloria")); }

  // The instance name chooses the class: "w:2" gives a WeaselRoll and "w" a Weasel. The tests
  // downcast the result with an unchecked static_cast, so the flag passed here has to match the
  // type they cast to.
  GenericNpc& Make(bool roller) {
    GenericNPCDef& def = world.Def(
        "weasel", WeaselAnimations(), KindArchive("Weasel_01:Animation (Translational)", WeaselAnimations(), {"dizzy"}));
    def.AddSoundEvent(5u, 50);  // hard landing
    return world.Spawn(def, roller ? "w:2" : "w");
  }
  // Counts the stars the NPC itself owns by walking its inventory; an object without an instance
  // name compares as empty and adds nothing.
  int Stars(GenericNpc& npc) {
    int count = 0;
    for (GameObject* o = npc.inventory.NextObject(nullptr); o != nullptr; o = npc.inventory.NextObject(o)) {
      count += o->InstanceName.value_or("") == "AJAJAJ";
    }
    return count;
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
};

TEST_F(WeaselKindsTest, KillDizziesTheRollerAndFellsTheWeasel) {
  auto& roller = static_cast<WeaselRoll&>(Make(true));
  const float health = roller.health;
  roller.Kill(nullptr);
  // For the roller Kill is no death: it costs no health and only makes it dizzy.
  EXPECT_FLOAT_EQ(roller.health, health);
  EXPECT_TRUE(roller.dizzy);
  Tick(roller);
  EXPECT_TRUE(roller.IsSequencePlaying("dizzy"));

  auto& weasel = static_cast<Weasel&>(Make(false));
  EXPECT_FLOAT_EQ(weasel.health, 40.0f);
  // Lowered from the 40 it spawns with, so that the damage must be read from the current health:
  // 25 - 25 = 0.
  weasel.health = 25.0f;
  weasel.Kill(nullptr);
  EXPECT_FLOAT_EQ(weasel.health, 0.0f) << "exactly its remaining health, not 100";
  EXPECT_EQ(weasel.deathKind, 3u);
  Tick(weasel);
  EXPECT_TRUE(weasel.IsAnimationPlaying(78));
}

TEST_F(WeaselKindsTest, DizzyStarsOnKnockback) {
  struct Case {
    bool roller;
    int stars;  // after two knockbacks
  };
  // The weasel gains a star at each knockback, the roller only at the first. No tick runs between
  // the two, so no update can change the count.
  for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.roller ? "roller" : "weasel");
    GenericNpc& npc = Make(c.roller);
    npc.Knockback();
    npc.Knockback();
    EXPECT_EQ(Stars(npc), c.stars);
  }
}

TEST_F(WeaselKindsTest, TheDizzySequencePlaysOutThenItWalksAgain) {
  auto& weasel = static_cast<Weasel&>(Make(false));
  weasel.Knockback();
  Tick(weasel);
  EXPECT_TRUE(weasel.IsSequencePlaying("dizzy"));
  // Clears whatever speed the knockback left, so that any x velocity afterwards could only come
  // from the move of 5.
  weasel.body->velocity = {};
  weasel.ApplyMovement({5.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_FLOAT_EQ(weasel.body->velocity.x, 0.0f) << "a dizzy weasel stays put";
  // The dizzy flag falls on the tick that finds the sequence finished, so it is ended by hand
  // first.
  test::FinishAnimation(weasel);
  Tick(weasel);
  EXPECT_FALSE(weasel.dizzy);
}

TEST_F(WeaselKindsTest, AHardLandingIsHeard) {
  struct Case {
    float speed;
    bool heard;
  };
  // The landing is judged by the fall speed in lastVelocity while the body is already grounded;
  // the limit lies between 35 and 45 downwards.
  for (const Case& c : {Case{-45.0f, true}, Case{-35.0f, false}}) {
    SCOPED_TRACE(c.speed);
    GenericNpc& weasel = Make(false);
    weasel.body->grounded = true;
    weasel.lastVelocity = {0.0f, c.speed, 0.0f};
    // Drops what was logged earlier, so that only this tick's sounds count.
    world.sound.log.clear();
    Tick(weasel);
    const bool heard = std::find(world.sound.log.begin(), world.sound.log.end(), "play at 5") != world.sound.log.end();
    EXPECT_EQ(heard, c.heard);
  }
}

TEST_F(WeaselKindsTest, TheRollCurlsRollsAndUncurls) {
  world.library.Add(std::make_unique<ImpactDef>("Weasel_Wind"));
  auto& roller = static_cast<WeaselRoll&>(Make(true));
  roller.gestureRequestA = true;
  Tick(roller);
  EXPECT_TRUE(roller.rolling);
  EXPECT_TRUE(roller.IsAnimationPlaying(212)) << "the curl";
  Impact* wind = nullptr;
  for (GameObject* o = roller.inventory.NextObject(nullptr); o != nullptr; o = roller.inventory.NextObject(o)) {
    if (o->DefRef->Name == "Weasel_Wind") wind = dynamic_cast<Impact*>(o);
  }
  ASSERT_NE(wind, nullptr) << "the curl's wind, owned by the roller";
  EXPECT_EQ(wind->Follow.Get(), roller.Node.Get());
  // The request is withdrawn after one tick, and the roll must still run to its end by itself.
  roller.gestureRequestA = false;
  Tick(roller);
  EXPECT_TRUE(roller.IsAnimationPlaying(213)) << "the roll";
  EXPECT_TRUE(roller.attackSweeping) << "every step sweeps";
  EXPECT_FALSE(roller.CanBeHit());
  // Starts at 2 for the curl tick and the first roll tick above, so the time covers the whole
  // move: 1.5 s is 90 ticks, and 2.5 ticks of slack accept 88 to 92. The limit of 200 ends a roll
  // that never stops.
  int ticks = 2;
  for (; ticks < 200 && roller.rolling; ++ticks) Tick(roller);
  EXPECT_NEAR(ticks * TickLength, 1.5f, 2.5f * TickLength);
  EXPECT_TRUE(roller.IsAnimationPlaying(214)) << "the uncurl";
  EXPECT_TRUE(roller.CanBeHit());
}

// In a room a stage fills, the stage holds the curl's wind (an impact's own rule), not the
// roller; the wind still sticks to the roller. What cuts the roll short ends its loop and its
// wind together: the wind hides and its next update is its last.
TEST_F(WeaselKindsTest, WhatCutsTheRollShortEndsItsWindWhereverItIsHeld) {
  auto* windDef = static_cast<ImpactDef*>(world.library.Add(std::make_unique<ImpactDef>("Weasel_Wind")));
  windDef->Scene = ni::NiNew<ni::NiNode>();
  windDef->Speed = 0.444f;  // the level's: 1.5 s
  // Duration over speed gives the length: 0.6667 / 0.444 is about 1.5 s.
  windDef->Duration = 0.6667f;
  Stage* stage = world.level.CreateStage("StageA");
  world.level.Rooms = ni::NiNew<ni::NiRoomGroup>();
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();  // no walls: it holds every point
  world.level.Rooms->rooms.push_back(room);
  stage->FilledRooms.push_back(room);
  world.sound.playing = true;  // a voice plays until it is stopped
  struct Case {
    const char* cut;
    void (*apply)(WeaselRoll&);
  };
  const Case cases[] = {
      {"knocked dizzy", [](WeaselRoll& r) { r.Knockback(); }},
      {"its model released far off", [](WeaselRoll& r) { r.ReleaseModel(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    auto& roller = static_cast<WeaselRoll&>(Make(true));
    roller.NpcDef().AddSoundEvent(6u, 52);  // the roll's loop
    roller.gestureRequestA = true;
    Tick(roller);
    roller.gestureRequestA = false;
    Impact* wind = nullptr;
    // Keeps the last instance in the list. Each case deletes its wind at the end, so the list
    // holds only the current one.
    for (GameObject* o = windDef->FirstInstance; o != nullptr; o = o->NextInstance) wind = dynamic_cast<Impact*>(o);
    ASSERT_NE(wind, nullptr);
    ASSERT_EQ(wind->OwnerRef, stage);
    for (int tick = 0; tick < 100 && roller.kindVoice == 0; ++tick) Tick(roller);
    const std::uint32_t loop = roller.kindVoice;
    ASSERT_NE(loop, 0u) << "it rolls";
    // Only the test updates the wind, so it is nowhere near its 1.5 s here. That it still returns
    // true shows that the false after the cut comes from the cut.
    ASSERT_TRUE(wind->Update()) << "in the wind";
    c.apply(roller);
    // Releasing the model leaves nothing to animate, so only the knockback case gets a tick.
    if (roller.model) Tick(roller);
    EXPECT_EQ(std::count(world.sound.log.begin(), world.sound.log.end(), "stop " + std::to_string(loop)), 1);
    EXPECT_NE(wind->Node->flags & ni::NiAVObject::kAppCulled, 0);
    EXPECT_FALSE(wind->Update()) << "its stage deletes it";
    // The stage is not updated in this test, so the test does the deleting that a false Update
    // asks of the holder.
    delete wind;
  }
}

TEST_F(WeaselKindsTest, RollingItIsImmuneToAllButTheSpecialAttacks) {
  Player& player = world.AddPlayer({20.0f, 0.0f, 0.0f});
  struct Case {
    const char* name;
    bool rolling;
    int playerAnimation;  // -1: no attacker
    bool hurts;
  };
  const Case cases[] = {
      {"walking, a projectile", false, -1, true},
      {"rolling, a projectile", true, -1, false},
      {"rolling, a plain punch", true, 47, false},
      {"rolling, the player's 210", true, 210, true},
      {"rolling, the player's 211", true, 211, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& roller = static_cast<WeaselRoll&>(Make(true));
    roller.rolling = c.rolling;
    // Held in a pointer so that the player's animation lasts through TakeDamage, and is not set up
    // at all for the cases without an attacker.
    std::unique_ptr<PlayedAnimation> playing;
    if (c.playerAnimation >= 0) playing = std::make_unique<PlayedAnimation>(player, c.playerAnimation);
    const float before = roller.health;
    roller.TakeDamage(10.0f, c.playerAnimation >= 0 ? &player : nullptr);
    EXPECT_EQ(roller.health < before, c.hurts);
  }
}

TEST_F(WeaselKindsTest, TheRollingHitNeedsATargetOnTheGround) {
  world.AddPhysics();
  Player& player = world.AddPlayer({3.0f, 0.0f, 0.0f});
  struct Case {
    bool grounded;
    float push;
    float health;
  };
  for (const Case& c : {Case{false, 0.0f, 100.0f}, Case{true, 150.0f, 80.0f}}) {
    SCOPED_TRACE(c.grounded ? "on the ground" : "in the air");
    auto& roller = static_cast<WeaselRoll&>(Make(true));
    roller.rolling = true;  // its roll under way, as its start leaves it
    roller.PlayLooping(213, true);
    // The hit takes its damage from the entry of the sequence being played, so 213 has to be
    // running before the entry is looked up and given 20.
    CharacterAnimation* entry = roller.FindAnimationEntry(roller.currentSequence);
    ASSERT_NE(entry, nullptr);
    entry->hasDamage = true;
    entry->damage = 20.0f;
    player.health = 100.0f;
    player.body->velocity = {};
    player.body->grounded = c.grounded;
    // Along the roller's third axis, whichever way the push pointed.
    roller.ApplyHit(&player, {1.0f, 0.0f, 0.0f}, 1);
    // The push passed in points along x, yet the 150 must appear on z, the third axis of an
    // unturned roller. A player in the air gets neither push nor damage; one on the ground goes
    // from 100 to 80.
    EXPECT_NEAR(player.body->velocity.z, c.push, 1e-4f);
    EXPECT_FLOAT_EQ(player.health, c.health);
  }
}

}  // namespace
}  // namespace zov::game
