#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;
using test::PlayedAnimation;

std::vector<NpcAnimation> GuardAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {194, 195, 196, 201, 206, 207}) list.push_back({index});
  return list;
}

struct PatrolGuardTest : ::testing::Test {
  PatrolGuard& Make(bool small, const ni::NiPoint3& at = {}) {
    GenericNPCDef& def =
        world.Def("patrol_guard", GuardAnimations(), KindArchive("Npc_ROOTBONE:Animation (Translational)", GuardAnimations()));
    def.AddSoundEvent(6u, 106);  // the large guard's move loop
    def.AddSoundEvent(9u, 109);  // the small guard hurt
    auto& guard = static_cast<PatrolGuard&>(world.Spawn(def, small ? "guard:2" : "guard", at));
    guard.unalerted = false;
    return guard;
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
};

TEST_F(PatrolGuardTest, OnlyThePlayersTwoSpecialAttacksHurtIt) {
  Player& player = world.AddPlayer({20.0f, 0.0f, 0.0f});
  struct Case {
    const char* name;
    int playerAnimation;  // -1 none
    bool byPlayer;
    bool hurts;
  };
  const Case cases[] = {
      {"no attacker (a shot whose shooter is gone)", -1, false, false},
      {"the player's projectile or plain punch", 47, true, false},
      {"the player's animation 210", 210, true, true},
      {"the player's animation 211", 211, true, true},
  };
  for (const bool small : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (small ? "small: " : "large: ") << c.name);
      PatrolGuard& guard = Make(small);
      std::unique_ptr<PlayedAnimation> playing;
      if (c.playerAnimation >= 0) playing = std::make_unique<PlayedAnimation>(player, c.playerAnimation);
      const float before = guard.health;
      guard.TakeDamage(10.0f, c.byPlayer ? &player : nullptr);
      EXPECT_EQ(guard.health < before, c.hurts);
    }
  }
  // Another NPC never hurts it, whatever it plays.
  PatrolGuard& guard = Make(false);
  GenericNpc& other = world.Spawn(world.Def("grunt"));
  PlayedAnimation special(other, 210);
  const float before = guard.health;
  guard.TakeDamage(10.0f, &other);
  EXPECT_FLOAT_EQ(guard.health, before);
}

TEST_F(PatrolGuardTest, ItSlowsDownNearThePlayerAndStopsAtItsReach) {
  struct Case {
    bool small;
    float distance;
    float factor;
  };
  const Case cases[] = {{false, 4.9f, 0.0f}, {false, 5.0f, 0.25f}, {false, 10.0f, 0.5f}, {false, 30.0f, 1.0f},
                        {true, 0.9f, 0.0f},  {true, 1.0f, 0.05f},  {true, 10.0f, 0.5f}};
  Player& player = world.AddPlayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.small ? "small at " : "large at ") << c.distance);
    PatrolGuard& guard = Make(c.small);
    player.SetTranslate({c.distance, 7.0f, 0.0f});  // height does not count
    guard.body->velocity = {};
    guard.ApplyMovement({10.0f, 5.0f, 4.0f}, RotationY(0.5f));
    EXPECT_NEAR(guard.body->velocity.x, 10.0f * c.factor, 1e-4f);
    EXPECT_NEAR(guard.body->velocity.z, 4.0f * c.factor, 1e-4f);
    EXPECT_FLOAT_EQ(guard.body->velocity.y, 0.0f);
    EXPECT_EQ(guard.rotation, RotationY(0.5f));
    EXPECT_FLOAT_EQ(guard.body->halfExtents.x, c.small ? 1.5f : 9.0f);
    EXPECT_TRUE(guard.body->integrateWhenHeld);
  }
  // Standing (unalerted) it neither turns nor moves.
  PatrolGuard& guard = Make(false);
  guard.unalerted = true;
  guard.body->velocity = {};
  guard.ApplyMovement({10.0f, 0.0f, 0.0f}, RotationY(0.5f));
  EXPECT_FLOAT_EQ(guard.body->velocity.x, 0.0f);
  EXPECT_EQ(guard.rotation, ni::NiMatrix3());
}

TEST_F(PatrolGuardTest, TheMoveLoopFadesInAndOutOverHalfASecond) {
  world.sound.playing = true;
  PatrolGuard& guard = Make(false);
  Tick(guard);
  ASSERT_TRUE(guard.IsAnimationPlaying(194));
  ASSERT_NE(guard.kindLoopVoice, 0u);
  ASSERT_FALSE(world.sound.volumes.empty());
  EXPECT_EQ(world.sound.volumes.back(), std::make_pair(guard.kindLoopVoice, 0.0f)) << "starts silent";
  auto move = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) guard.ApplyMovement({}, ni::NiMatrix3());
    return world.sound.volumes.back().second;
  };
  EXPECT_NEAR(move(15), 0.5f, 1e-4f);
  EXPECT_NEAR(move(15), 1.0f, 1e-4f);
  EXPECT_NEAR(move(5), 1.0f, 1e-4f) << "held at full volume";
  guard.PlayOnce(206);
  EXPECT_NEAR(move(15), 0.5f, 1e-4f);
  EXPECT_NEAR(move(15), 0.0f, 1e-4f);
  // Standing, the loop stops.
  guard.unalerted = true;
  world.sound.log.clear();
  const std::uint32_t voice = guard.kindLoopVoice;
  move(1);
  EXPECT_EQ(world.sound.log, std::vector<std::string>{"stop " + std::to_string(voice)});
  EXPECT_EQ(guard.kindLoopVoice, 0u);
  world.sound.playing = false;
}

TEST_F(PatrolGuardTest, APatrolStartedAgainAfterAHurtStopsItsEarlierMoveLoop) {
  world.sound.playing = true;
  PatrolGuard& guard = Make(false);
  Tick(guard);
  ASSERT_TRUE(guard.IsAnimationPlaying(194));
  const std::uint32_t first = guard.kindLoopVoice;
  ASSERT_NE(first, 0u);
  test::FinishAnimation(guard);
  Tick(guard);
  ASSERT_TRUE(guard.IsAnimationPlaying(195));
  guard.health -= 10.0f;
  Tick(guard);
  ASSERT_TRUE(guard.IsAnimationPlaying(201));
  test::FinishAnimation(guard);
  world.sound.log.clear();
  Tick(guard);
  ASSERT_TRUE(guard.IsAnimationPlaying(194));
  EXPECT_NE(guard.kindLoopVoice, first);
  EXPECT_EQ(std::count(world.sound.log.begin(), world.sound.log.end(), "stop " + std::to_string(first)), 1);
  world.sound.playing = false;
}

// The small guard's touch hurts the player by 5 on the ticks whose tenth-second count is a
// multiple of 5, never while the player plays a special attack.
TEST_F(PatrolGuardTest, TheSmallGuardsTouchHurtsInBursts) {
  world.AddPhysics();
  Player& player = world.AddPlayer({1.0f, 0.0f, 0.0f});
  PatrolGuard& guard = Make(true);
  struct Case {
    float clock;
    int playerAnimation;
    bool hurts;
  };
  const Case cases[] = {{0.5f, -1, true}, {0.55f, -1, true}, {0.6f, -1, false}, {1.0f, -1, true},
                        {1.45f, -1, false}, {1.0f, 210, false}, {1.5f, 211, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "clock " << c.clock << " player animation " << c.playerAnimation);
    std::unique_ptr<PlayedAnimation> playing;
    if (c.playerAnimation >= 0) playing = std::make_unique<PlayedAnimation>(player, c.playerAnimation);
    guard.PlayLooping(195);
    guard.body->contactFlags = phys::kCharTouchedBody;
    guard.body->lastContact = player.body.get();
    guard.clock = c.clock;
    player.health = 100.0f;
    Tick(guard);
    EXPECT_FLOAT_EQ(player.health, c.hurts ? 95.0f : 100.0f);
  }
}

TEST_F(PatrolGuardTest, TheLargeGuardDiesOfThePlayersSpecialTouch) {
  Player& player = world.AddPlayer({20.0f, 0.0f, 0.0f});
  PatrolGuard& large = Make(false);
  large.OnContact(&player, 0.0f, false);
  EXPECT_FLOAT_EQ(large.health, large.maxHealth) << "an ordinary touch";
  PlayedAnimation special(player, 211);
  PatrolGuard& small = Make(true);
  small.OnContact(&player, 0.0f, false);
  EXPECT_FLOAT_EQ(small.health, small.maxHealth) << "the small guard ignores touches";
  large.OnContact(&player, 0.0f, false);
  EXPECT_LE(large.health, 0.0f);
}

TEST_F(PatrolGuardTest, ItsExplosionKeyBlowsItUp) {
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "small" : "large");
    test::ExplosionPlaces& explosions = world.RecordExplosions();
    PatrolGuard& guard = Make(small);
    guard.CreateModel();
    EXPECT_EQ(guard.hasModelCollision, !small) << "only the large guard's model is solid";
    guard.sweepTarget = {99.0f, 99.0f, 99.0f};
    guard.OnAnimationEvent(0.0f, "Morph:Explosion");
    EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{small ? "guard:2" : "guard", 1}}));
    EXPECT_FLOAT_EQ(guard.sweepTarget.y, guard.GetTargetPoint().y) << "swept from the centre";
    EXPECT_FALSE(guard.hasModelCollision);
  }
}

// Frozen, the guard's loop takes over at once, also from the start of a patrol or a stand,
// one-shots that may not be interrupted.
TEST_F(PatrolGuardTest, FrozenLoopReplacesAOneShotAtOnce) {
  for (const bool standing : {false, true}) {
    SCOPED_TRACE(standing ? "standing" : "patrolling");
    PatrolGuard& guard = Make(false);
    guard.unalerted = standing;
    Tick(guard);
    ASSERT_TRUE(guard.IsAnimationPlaying(standing ? 206 : 194));
    ASSERT_FALSE(guard.interruptible);
    guard.Frozen = true;
    Tick(guard);
    EXPECT_TRUE(guard.IsAnimationPlaying(196));
  }
}

TEST_F(PatrolGuardTest, StandingPatrollingHurtAndDeadAnimations) {
  PatrolGuard& guard = Make(false);
  guard.unalerted = true;
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(206));
  test::FinishAnimation(guard);
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(207));
  guard.unalerted = false;
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(194));
  test::FinishAnimation(guard);
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(195));
  guard.Frozen = true;
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(196));
  guard.Frozen = false;
  guard.health -= 10.0f;
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(201));
  guard.health = 0.0f;
  test::FinishAnimation(guard);
  Tick(guard);
  EXPECT_TRUE(guard.IsAnimationPlaying(77));
}

}  // namespace
}  // namespace zov::game
