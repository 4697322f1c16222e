#include <gtest/gtest.h>

#include <cmath>

#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "scene/NiKeyframeManager.h"
#include "tests/npcs/WarMachineTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using fixtures::CharacterArchiveBuilder;
using test::NpcAnimation;
using test::NpcWorld;
using test::WarShotRecorder;

std::vector<NpcAnimation> TurretAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  list.push_back({232});
  return test::WithFireKey(list, {231});
}

struct TurretKindsTest : ::testing::Test {
  GenericNpc& Make(const char* defName, const std::vector<std::string>& nodes) {
    GenericNPCDef& def =
        world.Def(defName, TurretAnimations(),
                  test::WarMachineArchive(TurretAnimations(),
                                          {{"Shield_turn_on_front"}, {"Shield_turn_off_front"}, {"appear"}, {"disappear"}},
                                          nodes));
    def.behaviourKind = 2;  // a single shot
    def.primaryWeaponDef = &weapon;
    def.AddSoundEvent(1090u, 90);
    return world.Spawn(def);
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  WarShotRecorder weapon{"gun"};
  NpcWorld world;
};

TEST_F(TurretKindsTest, AGunTurretFiresFromEachBarrelThatExists) {
  struct Case {
    std::vector<std::string> nodes;
    std::size_t shots;
  };
  const Case cases[] = {{{"Tip_01", "Tip_02"}, 2}, {{"Tip_01"}, 1}, {{"Tip_02"}, 1}, {{}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shots);
    weapon.shots.clear();
    auto& turret = dynamic_cast<GunTurret&>(Make("gunturret", c.nodes));
    turret.OnAnimationEvent(0.5f, "MORPH:FIREW");
    ASSERT_EQ(weapon.shots.size(), c.shots);
    for (const auto& shot : weapon.shots) EXPECT_EQ(shot.name, "Enemy-Laser");
  }
}

// The low aim (231) swings the barrels along x at 1000 units a second and fires halfway.
// Reached through the animation update, each barrel fires from where the animation clock puts
// it, not from where it stood at the key's own time.
TEST_F(TurretKindsTest, AGunTurretFiresThroughItsAnimationFromTheBarrelsAtTheClock) {
  world.AddPlayer({40.0f, 0.0f, 0.0f});
  CharacterArchiveBuilder archive = test::WarMachineArchive(
      TurretAnimations(), {{"Shield_turn_on_front"}, {"Shield_turn_off_front"}}, {"Tip_01", "Tip_02"});
  for (CharacterArchiveBuilder::Sequence& sequence : archive.sequences) {
    if (sequence.name == test::Anim(231)) sequence.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 1000.0f, 3.0f, 0.0f}};
  }
  GenericNPCDef& def = world.Def("gunturret", TurretAnimations(), archive);
  def.behaviourKind = 2;
  def.primaryWeaponDef = &weapon;
  auto& turret = dynamic_cast<GunTurret&>(world.Spawn(def));
  turret.shieldOffFinished = true;  // its shield's turn-off has played out
  for (int tick = 0; tick < 90 && weapon.shots.empty(); ++tick) {
    turret.clock += TickLength;
    turret.attackRequest0 = true;  // the aim runs on instead of holding
    Tick(turret);
  }
  ASSERT_EQ(weapon.shots.size(), 2u);
  turret.UpdateNodeAt(turret.clock, turret.Node.Get());
  for (const char* name : {"Tip_01", "Tip_02"}) {
    SCOPED_TRACE(name);
    const ni::NiPoint3 atClock = FindObjectByName(turret.model.Get(), name)->world.translation;
    const auto& shot = weapon.shots[std::string(name) == "Tip_01" ? 0 : 1];
    EXPECT_NEAR(shot.position.x, atClock.x, 1e-3f);
    EXPECT_NEAR(shot.position.y, atClock.y, 1e-3f);
  }
}

TEST_F(TurretKindsTest, AShieldedGunTurretTakesNoDamage) {
  auto& turret = dynamic_cast<GunTurret&>(Make("gunturret", {"Tip_01"}));
  turret.SetShield(true);
  Tick(turret);
  EXPECT_TRUE(turret.IsSequencePlaying("Shield_turn_on_front"));
  test::FinishAnimation(turret);
  Tick(turret);
  EXPECT_TRUE(turret.shieldOnFinished);
  const float full = turret.health;
  turret.TakeDamage(10.0f, nullptr);
  EXPECT_FLOAT_EQ(turret.health, full) << "even after the shield animation finished";
  turret.SetShield(false);
  EXPECT_FALSE(turret.shieldOffFinished);
  Tick(turret);
  EXPECT_TRUE(turret.IsSequencePlaying("Shield_turn_off_front"));
  turret.TakeDamage(10.0f, nullptr);
  EXPECT_FLOAT_EQ(turret.health, full - 10.0f);
}

TEST_F(TurretKindsTest, ADeadGunTurretShowsItsExplosion) {
  auto& turret = dynamic_cast<GunTurret&>(Make("gunturret", {"Tip_01", "Turret_Explode", "Turret_Point"}));
  const auto culled = [&](const char* name) {
    return (FindObjectByName(turret.model.Get(), name)->flags & ni::NiAVObject::kAppCulled) != 0;
  };
  turret.shieldOffFinished = true;  // its shield's turn-off has played out
  Tick(turret);
  EXPECT_TRUE(culled("Turret_Explode"));
  EXPECT_FALSE(culled("Turret_Point"));
  turret.health = 0.0f;
  Tick(turret);
  EXPECT_TRUE(turret.IsAnimationPlaying(77));
  EXPECT_FALSE(culled("Turret_Explode"));
  EXPECT_TRUE(culled("Turret_Point"));
}

// A gun turret bursts in the air on the blow that kills it, and only then: its corpse (health
// 0) hit again by any road, even by the nothing a far mine gives every character, bursts and
// pushes no more; nor does a blow the damage rules drop (another NPC's, neither retaliating).
TEST_F(TurretKindsTest, OnlyTheBlowThatKillsAGunTurretBurstsIt) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  GenericNPCDef& def = world.Def("gunturret", TurretAnimations(),
                                 test::WarMachineArchive(TurretAnimations(), {{"Shield_turn_on_front"}}, {"Tip_01"}));
  def.explodesOnDeath = true;  // as the kind's tuning gives it
  struct Case {
    const char* road;
    float amount;
    Character* attacker;
  };
  const Case cases[] = {{"a far mine's blast", 0.0f, nullptr},
                        {"a shot whose shooter is gone", 20.0f, nullptr},
                        {"the Player's blow", 30.0f, &player}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    explosions.asked.clear();
    GenericNpc& turret = world.Spawn(def, "turret1");
    ASSERT_GT(turret.health, 0.0f);
    turret.TakeDamage(turret.health, &player);
    ASSERT_FLOAT_EQ(turret.health, 0.0f);
    ASSERT_EQ(explosions.asked["turret1"], 1) << "the killing blow";
    turret.TakeDamage(c.amount, c.attacker);
    EXPECT_FLOAT_EQ(turret.health, 0.0f);
    EXPECT_EQ(explosions.Total(), 1) << "the corpse bursts no more";
  }

  explosions.asked.clear();
  GenericNpc& turret = world.Spawn(def, "turret2");
  GenericNpc& other = world.Spawn(def, "turret3");
  const float full = turret.health;
  turret.TakeDamage(full + 50.0f, &other);
  EXPECT_FLOAT_EQ(turret.health, full) << "NPC on NPC: neither retaliates";
  EXPECT_EQ(explosions.Total(), 0) << "a dropped blow kills nothing and bursts nothing";
}

// The aim weight mixes 231 (low) into 232 (high): 0 at about 5.7 degrees below the turret's
// horizontal plane and lower, 1 only straight above.
TEST_F(TurretKindsTest, TheGunTurretsAimWeightFollowsThePlayersHeight) {
  Player& player = world.AddPlayer();
  auto& turret = dynamic_cast<GunTurret&>(Make("gunturret", {"Tip_01"}));
  turret.shieldOffFinished = true;  // its shield's turn-off has played out
  struct Case {
    float dot;  // the height of the unit direction to the player
    float weight;
  };
  const Case cases[] = {{-0.5f, 0.0f}, {-0.1f, 0.0f}, {0.0f, 0.1f / 1.1f}, {0.45f, 0.5f}, {0.99f, 1.09f / 1.1f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dot);
    const ni::NiPoint3 d{std::sqrt(1.0f - c.dot * c.dot) * 20.0f, c.dot * 20.0f, 0.0f};
    player.SetTranslate(turret.GetTargetPoint() + d - (player.GetTargetPoint() - player.GetTranslate()));
    Tick(turret);
    ASSERT_TRUE(turret.IsAnimationPlaying(231));
    EXPECT_NEAR(turret.keyframeManager->GetMixWeight(), c.weight, 1e-4f);
  }
}

TEST_F(TurretKindsTest, AnEyeStalkWithoutAModelWaitsFiveSeconds) {
  auto& stalk = dynamic_cast<EyeStalk&>(Make("eyestalk", {}));
  EXPECT_FLOAT_EQ(stalk.hiddenTimer, 1.5f);
  EXPECT_GE(stalk.visibleTimer, 10.0f);
  EXPECT_LT(stalk.visibleTimer, 20.0f);
  stalk.ReleaseModel();
  Tick(stalk);
  EXPECT_FLOAT_EQ(stalk.hiddenTimer, 5.0f);
}

// Hidden (model culled, body off), "appear" with a visible time of 10 to 14.9 s, "disappear"
// with a hidden time of 5 to 9.9 s.
TEST_F(TurretKindsTest, AnEyeStalkHidesAndAppearsInTurn) {
  auto& stalk = dynamic_cast<EyeStalk&>(Make("eyestalk", {}));
  const auto culled = [&] { return (stalk.model->flags & ni::NiAVObject::kAppCulled) != 0; };
  stalk.hiddenTimer = 2.5f * TickLength;  // its hidden time nearly counted down
  Tick(stalk);
  EXPECT_TRUE(culled());
  stalk.ApplyMovement({1.0f, 0.0f, 0.0f}, RotationY(0.3f));
  EXPECT_FALSE(stalk.body->active);
  EXPECT_EQ(stalk.rotation, RotationY(0.3f)) << "it still turns";
  Tick(stalk);
  Tick(stalk);
  EXPECT_TRUE(culled());
  Tick(stalk);
  EXPECT_FALSE(culled());
  EXPECT_TRUE(stalk.IsSequencePlaying("appear"));
  EXPECT_GE(stalk.visibleTimer, 10.0f - TickLength);
  EXPECT_LE(stalk.visibleTimer, 14.9f);
  stalk.ApplyMovement({}, RotationY(0.3f));
  EXPECT_TRUE(stalk.body->active);
  stalk.visibleTimer = TickLength * 0.5f;  // the last tick of its visible time
  Tick(stalk);
  EXPECT_TRUE(stalk.IsSequencePlaying("disappear"));
  EXPECT_GE(stalk.hiddenTimer, 5.0f);
  EXPECT_LE(stalk.hiddenTimer, 9.9f);
  Tick(stalk);
  EXPECT_FALSE(culled()) << "hides once the disappearance has played";
  test::FinishAnimation(stalk);
  Tick(stalk);
  EXPECT_TRUE(culled());
}

TEST_F(TurretKindsTest, AStatueHeadGrindsOnlyOnFastTurns) {
  struct Case {
    float degrees;
    int grinds;
  };
  for (const Case& c : {Case{3.0f, 0}, Case{5.0f, 0}, Case{6.0f, 1}, Case{30.0f, 1}}) {
    SCOPED_TRACE(c.degrees);
    world.sound.log.clear();
    world.sound.playing = true;
    GenericNpc& head = Make("statuehead", {"TIP_01"});
    const float step = c.degrees * 3.14159265f / 180.0f;
    for (int i = 1; i <= 3; ++i) head.ApplyMovement({5.0f, 0.0f, 0.0f}, RotationY(step * static_cast<float>(i)));
    EXPECT_EQ(test::SoundStarts(world.sound, 1090), c.grinds) << "the playing grind is not started again";
    EXPECT_EQ(head.rotation, RotationY(step * 3.0f));
    EXPECT_FLOAT_EQ(head.body->velocity.x, 0.0f);
  }
}

// One shot a second from 2 units ahead of "TIP_01" while the request stands.
TEST_F(TurretKindsTest, AStatueHeadFiresOnceASecondWhileAsked) {
  GenericNpc& head = Make("statuehead", {"TIP_01"});
  head.RequestShot(1, {}, ni::NiMatrix3());
  EXPECT_TRUE(head.attackRequest0) << "any kind is the primary request";
  const int ticks = static_cast<int>(std::lround(2.5f / TickLength));
  for (int i = 0; i < ticks; ++i) Tick(head);
  ASSERT_EQ(weapon.shots.size(), 2u);
  EXPECT_EQ(weapon.shots[0].name, "Enemy-Laser");
  head.attackRequest0 = false;
  for (int i = 0; i < ticks; ++i) Tick(head);
  EXPECT_EQ(weapon.shots.size(), 2u);
}

}  // namespace
}  // namespace zov::game
