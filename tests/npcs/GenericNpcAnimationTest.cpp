/*
 * Checks which animation an NPC picks when its current one has run out, and how a Destructor
 * follows an order to play a named animation at a target. Most tests write requests, counters,
 * health or velocities straight into a spawned NPC. Choose then marks the animation finished and
 * runs one animation step, and Playing turns the current sequence back into its table index.
 * Counters and requests stay on the NPC between choices, so the order of steps within a case
 * matters. The aimed order takes its places from a small trigger table kept by the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::NpcAnimation;
using test::NpcWorld;

struct GenericNpcAnimationTest : ::testing::Test {
  // The index of the animation that plays, -1 for none.
  static int Playing(const GenericNpc& npc) {
    for (int i = 0; i < 256; ++i) {
      // Empty entries are skipped first; otherwise an NPC without a current sequence would match
      // the first empty slot and not give -1. If two entries share a sequence, the lower index is
      // returned.
      if (npc.animationTable[i] != nullptr && npc.animationTable[i] == npc.currentSequence) return i;
    }
    return -1;
  }
  // One choice, the current animation having run out.
  static void Choose(GenericNpc& npc) {
    // Without this the running animation could simply carry on and no new choice would be made.
    npc.finished = true;
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }
  NpcWorld world;
};

TEST_F(GenericNpcAnimationTest, EveryNthPrimaryAttackIsTheSpecialOne) {
  GenericNPCDef& def = world.Def("grunt", {{0}, {47}, {48}, {93}});
  def.specialAttack = true;
  // The interval counts primary attacks: the third and the sixth become 93.
  def.specialAttackInterval = 3;
  GenericNpc& npc = world.Spawn(def);
  std::vector<int> played;
  for (int i = 0; i < 6; ++i) {
    // Raised anew for each round, so that each of the six choices is an attack.
    npc.attackRequest0 = true;
    Choose(npc);
    played.push_back(Playing(npc));
  }
  // Two primary variants picked by the count; counts 3 and 6 are special.
  EXPECT_EQ(played, (std::vector<int>{48, 47, 93, 47, 48, 93}));
}

TEST_F(GenericNpcAnimationTest, SecondaryAttacksPickTheirVariantByThePrimaryCount) {
  struct Case {
    const char* name;
    std::vector<NpcAnimation> animations;
    std::int32_t primaryCount;
    int expected;
  };
  // The secondary variant is 52 plus the primary count modulo 2, so 1 gives 53 and 2 gives 52.
  // With no primary animations the choice falls back to idle 0, although 52 and 53 exist.
  const Case cases[] = {
      {"primary count 1 of 2", {{0}, {47}, {48}, {52}, {53}}, 1, 53},
      {"primary count 2 of 2", {{0}, {47}, {48}, {52}, {53}}, 2, 52},
      {"no primary attacks: no secondary either", {{0}, {52}, {53}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNpc& npc = world.Spawn(world.Def("grunt", c.animations));
    npc.primaryAttackCount = c.primaryCount;
    npc.attackRequest1 = true;
    Choose(npc);
    EXPECT_EQ(Playing(npc), c.expected);
    // The request is counted even in the case where no attack animation could be played.
    EXPECT_EQ(npc.secondaryAttackCount, 1);
  }
}

TEST_F(GenericNpcAnimationTest, IdleVariantsAreDrawnOnlyInTheirWindows) {
  struct Case {
    const char* name;
    bool fidgets;
    float idleTime;
    bool draws;
  };
  // With animation 9 present, variants are drawn at 12.5, 24.5 and 30.5 s but not at 11.9 or 13.5
  // s. Without it there are no such gaps, and 17.3 s draws as well.
  const Case cases[] = {
      {"before the first window", true, 11.9f, false}, {"first window", true, 12.5f, true},
      {"between windows", true, 13.5f, false},         {"second window", true, 24.5f, true},
      {"without fidgets, any time after 12", false, 17.3f, true}, {"fidget time", true, 30.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NpcAnimation> animations = {{0}, {1}, {2}};
    if (c.fidgets) animations.push_back({9});
    GenericNPCDef& def = world.Def("grunt", animations);
    GenericNpc& npc = world.Spawn(def);
    npc.idleTime = c.idleTime;
    npc.finished = true;
    // Seeded directly before the call, after the spawn, so that random numbers used while the NPC
    // was made do not count. A changed state afterwards means that a variant was drawn, whichever
    // one it was.
    SeedRandom(99);
    npc.PlayIdleAnimation(def);
    EXPECT_EQ(RandomState() != 99u, c.draws);
  }
}

TEST_F(GenericNpcAnimationTest, StrafingIsChosenBeforeTheSpeed) {
  GenericNPCDef& def = world.Def("grunt");
  struct Case {
    const char* name;
    ni::NiPoint3 velocity;
    int expected;
  };
  // The first three cases share the speed 25 and differ in direction alone, so the sideways ones
  // show that strafing is settled before the run. Straight ahead, 25 runs, 12 walks and 4 sneaks.
  const Case cases[] = {
      {"fast to the right", {0.0f, 0.0f, 25.0f}, 23},
      {"fast to the left", {0.0f, 0.0f, -25.0f}, 22},
      {"run", {25.0f, 0.0f, 0.0f}, 21},
      {"walk", {12.0f, 0.0f, 0.0f}, 13},
      {"sneak", {4.0f, 0.0f, 0.0f}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNpc& npc = world.Spawn(def);
    npc.moveInput = {1.0f, 0.0f, 0.0f};
    npc.body->velocity = c.velocity;
    // Both velocities are set alike, so the step sees a steady motion and no sudden change from
    // the tick before.
    npc.lastVelocity = c.velocity;
    Choose(npc);
    EXPECT_EQ(Playing(npc), c.expected);
  }
}

TEST_F(GenericNpcAnimationTest, AFlinchNeedsHealthToDrop) {
  GenericNPCDef& def = world.Def("grunt");
  def.flinchDamage = 15.0f;
  struct Case {
    const char* name;
    float from, to;
    bool flinches;
  };
  // The drop from 100 to 80 is 20 and passes the limit of 15, and a drop of 5 does not. From 40 to
  // 30 is a drop of just 10, but the low health that is left makes him flinch anyway. Healing is
  // no drop at all, even from low health.
  const Case cases[] = {{"a heavy hit", 100.0f, 80.0f, true},
                        {"a light hit", 100.0f, 95.0f, false},
                        {"below a third of the health", 40.0f, 30.0f, true},
                        {"healing", 30.0f, 80.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNpc& npc = world.Spawn(def);
    npc.previousHealth = c.from;
    npc.health = c.to;
    Choose(npc);
    EXPECT_EQ(Playing(npc) == 71, c.flinches);
    // A flinch also sets the cooldown above 1; a hit that is shrugged off must not.
    EXPECT_EQ(npc.hurtCooldown > 1.0f, c.flinches);
  }
}

// The choices scripts, agents and falls lead to: revive, alert and cast with their voices, the
// wind-ups and holds around an attack, landing and falling, and the gestures. Each step is one
// choice after the current animation has run out; its pick must lie in first..last.
TEST_F(GenericNpcAnimationTest, RequestsAttacksFallsAndGesturesPickTheirAnimations) {
  using Arm = void (*)(GenericNpc&);
  // The arm function changes the NPC just before the choice; equal first and last demand one exact
  // animation, a wider range allows random variants.
  struct Step {
    Arm arm;
    int first, last;
  };
  struct Case {
    const char* name;
    std::vector<NpcAnimation> animations;
    void (*tune)(GenericNPCDef&);
    std::vector<Step> steps;
    int voice;                      // the sound event the first step starts, -1 for none
    bool (*after)(const GenericNpc&);  // what the steps leave
  };
  // These lambdas capture nothing, as they must to convert to the plain function pointers in the
  // tables.
  auto asIs = [](GenericNPCDef&) {};
  auto nothing = [](GenericNpc&) {};
  auto anything = [](const GenericNpc&) { return true; };
  // Where 99, 104 or 100 must play, a second step without a new request finds the animation run
  // out: it stays current and the request is cleared. Alert goes before cast when both are raised,
  // and the cast request is left for later. A wind-up that ends leads straight into its attack,
  // which counts it and stamps the time in the same choice. The landing 29 follows either the fall
  // 28 or a downward speed of 45 in the tick before.
  const Case cases[] = {
      {"revive until 99 ends", {{0}, {99}}, asIs,
       {{[](GenericNpc& n) { n.reviveRequest = true; }, 99, 99}, {nothing, 99, 99}}, 79,
       [](const GenericNpc& n) { return !n.reviveRequest; }},
      {"alert until 104 ends", {{0}, {100}, {104}}, asIs,
       {{[](GenericNpc& n) { n.alertRequest = n.castRequest = true; }, 104, 104}, {nothing, 104, 104}}, 94,
       [](const GenericNpc& n) { return !n.alertRequest && n.castRequest; }},
      {"cast until 100 ends", {{0}, {100}, {104}}, asIs,
       {{[](GenericNpc& n) { n.castRequest = true; }, 100, 100}, {nothing, 100, 100}}, 80,
       [](const GenericNpc& n) { return !n.castRequest; }},
      // A script's animate plays a wind-up; the attack follows it.
      {"primary wind-up 89, then 47", {{0}, {47}, {48}, {89}}, asIs,
       {{[](GenericNpc& n) { n.PlayAnimation(n.animationTable[89], true, false, true, 0.0f); }, 47, 47}}, -1,
       [](const GenericNpc& n) { return n.primaryAttackCount == 1 && n.lastAttackTime == n.clock; }},
      {"secondary wind-up 90, then 52", {{0}, {47}, {52}, {53}, {90}}, asIs,
       {{[](GenericNpc& n) { n.PlayAnimation(n.animationTable[90], true, false, true, 0.0f); }, 52, 52}}, -1,
       [](const GenericNpc& n) { return n.secondaryAttackCount == 1 && n.lastAttackTime == n.clock; }},
      // What the physics pass leaves: the body's speed, and the ground once it lands.
      {"falling 28, landing 29", {{0}, {28}, {29}}, asIs,
       {{[](GenericNpc& n) { n.body->velocity.y = -60.0f; }, 28, 28},
        {[](GenericNpc& n) {
           n.body->velocity.y = 0.0f;
           n.body->grounded = true;
         },
         29, 29}},
       -1, anything},
      {"a hard landing 29", {{0}, {28}, {29}}, asIs,
       {{[](GenericNpc& n) {
           n.body->grounded = true;
           n.lastVelocity.y = -45.0f;
         },
         29, 29}},
       -1, anything},
      {"gesture A 59 or 60", {{0}, {59}, {60}, {61}, {62}}, asIs,
       {{[](GenericNpc& n) { n.gestureRequestA = true; }, 59, 60}}, 10, anything},
      {"gesture B 61 or 62", {{0}, {59}, {60}, {61}, {62}}, asIs,
       {{[](GenericNpc& n) { n.gestureRequestB = true; }, 61, 62}}, 11, anything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNPCDef& def = world.Def("grunt", c.animations);
    c.tune(def);
    // The sample is 1000 plus the event, so event 94 appears in the log as 1094 and the sample
    // names the event that started it.
    for (int event : {10, 11, 79, 80, 94}) def.AddSoundEvent(static_cast<std::uint32_t>(1000 + event), event);
    GenericNpc& npc = world.Spawn(def);
    world.sound.log.clear();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i].arm(npc);
      Choose(npc);
      EXPECT_GE(Playing(npc), c.steps[i].first) << "step " << i;
      EXPECT_LE(Playing(npc), c.steps[i].last) << "step " << i;
      // The voice belongs to the start of an animation, so the log is judged after the first step.
      // There must be exactly one played sound, or none where the case expects no voice.
      if (i == 0) {
        int voices = 0;
        for (const std::string& line : world.sound.log) voices += line.rfind("play", 0) == 0 ? 1 : 0;
        // The sample is the last word of a log line, so the test works for sounds at a place and
        // sounds on a node alike.
        const bool voiced = c.voice >= 0 && std::any_of(world.sound.log.begin(), world.sound.log.end(), [&](const std::string& line) {
          return line.rfind("play", 0) == 0 && line.substr(line.find_last_of(' ') + 1) == std::to_string(1000 + c.voice);
        });
        EXPECT_EQ(voices, c.voice >= 0 ? 1 : 0);
        EXPECT_EQ(voiced, c.voice >= 0);
      }
    }
    EXPECT_TRUE(c.after(npc));
  }
}

// A trigger table whose unbound entries stand at fixed places.
class AimPlaces : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  // Entries are told apart by address, so the test's own Trigger objects serve as keys and must
  // outlive the table's use.
  ni::NiPoint3 GetPosition(Trigger* entry) override { return places[entry]; }
  Trigger* Find(const char*) override { return nullptr; }
  Trigger* GetOrCreate(const char*) override { return nullptr; }
  // Returns a reference, so the empty list has to be a member and not a temporary.
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  std::map<Trigger*, ni::NiPoint3> places;
  std::vector<Trigger*> magnets;
};

TEST_F(GenericNpcAnimationTest, AnAimedAnimationPlaysOnceAndAimsTheDestructor) {
  auto places = std::make_shared<AimPlaces>();
  world.level.TriggerManagerRef = places;
  std::vector<NpcAnimation> animations = {{0}};
  test::CharacterArchiveBuilder archive = test::KindArchive("Npc_ROOTBONE:Animation (Translational)", animations, {"fire_rocket_1"});
  auto& destructor = static_cast<Destructor&>(world.Spawn(world.Def("destructor", animations, archive)));
  Player& player = world.AddPlayer({30.0f, 0.0f, 5.0f});
  Trigger waypoint;
  // This trigger has no bound object, so its place has to come from the table.
  waypoint.kind = 2;
  places->places[&waypoint] = {1.0f, 2.0f, 3.0f};
  Trigger bound;
  bound.kind = 5;
  // A trigger bound to the player is not listed in places; the aim must come from the character
  // itself.
  bound.bound = static_cast<GameObject*>(&player);

  destructor.PlayAnimationAt("fire_rocket_1", &bound);
  EXPECT_EQ(destructor.missileTarget, player.GetTargetPoint()) << "a bound character's target point";
  EXPECT_TRUE(destructor.IsSequencePlaying("fire_rocket_1"));
  EXPECT_FALSE(destructor.interruptible);
  // Started as the missile order starts its sequence.
  EXPECT_NEAR(destructor.clock - destructor.animationStart, -TickLength, 1e-6f);
  // While it runs, a second order changes nothing.
  destructor.PlayAnimationAt("fire_rocket_1", &waypoint);
  // The refused order must leave the aim alone as well, or the missile of the running sequence
  // would go to the new place.
  EXPECT_EQ(destructor.missileTarget, player.GetTargetPoint());
  // Once the sequence has finished, the same order is accepted: it takes the new target and
  // restarts the animation, so finished is false again.
  test::FinishAnimation(destructor);
  destructor.PlayAnimationAt("fire_rocket_1", &waypoint);
  EXPECT_EQ(destructor.missileTarget, (ni::NiPoint3{1.0f, 2.0f, 3.0f})) << "any other entry: the table's place";
  EXPECT_FALSE(destructor.finished);
  // Without an entry nothing happens.
  destructor.PlayAnimationAt("fire_rocket_1", nullptr);
  EXPECT_EQ(destructor.missileTarget, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
}

}  // namespace
}  // namespace zov::game
