#include <gtest/gtest.h>

#include <cmath>

#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "tests/npcs/NpcTestKit.h"
#include "tests/npcs/WarMachineTestKit.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;

std::vector<NpcAnimation> SkeletonAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {59, 60}) list.push_back({index});
  return list;
}

// Records where its effects are spawned and spawns nothing.
class SkeletonParticlesDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "SkeletonParticlesDef"; }
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3&) override {
    spawned.push_back(position);
    return nullptr;
  }
  std::vector<ni::NiPoint3> spawned;
};

struct SkeletonKindsTest : ::testing::Test {
  GenericNpc& Make(const char* instance) {
    GenericNPCDef& def = world.Def("skel_ranged", SkeletonAnimations(),
                                   KindArchive("Npc_ROOTBONE:Animation (Translational)", SkeletonAnimations(), {"kamikazerun"}));
    def.AddSoundEvent(3u, 103);  // beep
    def.AddSoundEvent(4u, 104);  // fuse
    return world.Spawn(def, instance);
  }
  SkeletonKamikaze& Lit() {
    auto& kamikaze = static_cast<SkeletonKamikaze&>(Make("k:2"));
    kamikaze.attackRequest0 = true;
    Tick(kamikaze);
    kamikaze.attackRequest0 = false;
    return kamikaze;
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
};

TEST_F(SkeletonKindsTest, TheKamikazeLightsItsFuseOnAPrimaryRequest) {
  SkeletonKamikaze& kamikaze = Lit();
  EXPECT_TRUE(kamikaze.fuseLit);
  EXPECT_FLOAT_EQ(kamikaze.fuseTimer, 7.5f);
  EXPECT_EQ(world.sound.log.back(), "play on 4");
  EXPECT_TRUE(kamikaze.IsSequencePlaying("kamikazerun"));
}

TEST_F(SkeletonKindsTest, FuseBeepsComeFasterAsItBurnsDown) {
  SkeletonKamikaze& kamikaze = Lit();
  std::vector<float> beeps;
  int ticks = 1;
  for (; ticks < 1000 && kamikaze.health > 0.0f; ++ticks) {
    world.sound.log.clear();
    Tick(kamikaze);
    for (const std::string& line : world.sound.log) {
      if (line == "play on 3") beeps.push_back(kamikaze.fuseTimer);
    }
  }
  EXPECT_NEAR(ticks * TickLength, 7.5f, 1.5f * TickLength) << "it blows up 7.5 s after lighting";
  ASSERT_GE(beeps.size(), 10u);
  EXPECT_LT(beeps[0], 6.5f);
  EXPECT_GT(beeps[0], 6.5f - TickLength - 1e-4f) << "the first a second after lighting";
  for (std::size_t i = 1; i < beeps.size(); ++i) {
    const float interval = std::clamp(beeps[i] / 3.0f, 0.1f, 1.0f);
    SCOPED_TRACE(testing::Message() << "beep " << i << " at " << beeps[i] << " s left");
    EXPECT_GT(beeps[i - 1] - beeps[i], interval - 1e-4f);
    EXPECT_LT(beeps[i - 1] - beeps[i], interval + TickLength + 1e-4f);
  }
  EXPECT_LT(beeps[beeps.size() - 2] - beeps.back(), 0.1f + TickLength + 1e-4f) << "every 0.1 s at the end";
}

TEST_F(SkeletonKindsTest, AnyContactSetsTheKamikazeOff) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  for (const std::uint32_t contact : {phys::kCharWall, phys::kCharTouchedBody}) {
    SCOPED_TRACE(contact);
    SkeletonKamikaze& kamikaze = Lit();
    Tick(kamikaze);
    EXPECT_GT(kamikaze.health, 0.0f);
    kamikaze.body->contactFlags = contact;
    Tick(kamikaze);
    EXPECT_LE(kamikaze.health, 0.0f);
    EXPECT_FALSE(kamikaze.fuseLit);
    EXPECT_TRUE(kamikaze.IsAnimationPlaying(77));
    // The AI's last request lights nothing on the dead skeleton.
    kamikaze.attackRequest0 = true;
    Tick(kamikaze);
    EXPECT_FALSE(kamikaze.fuseLit);
  }
  EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{"k:2", 2}}));
}

TEST_F(SkeletonKindsTest, TheKamikazesParticlesRiseFromItsMesh) {
  auto* particles =
      static_cast<SkeletonParticlesDef*>(world.library.Add(std::make_unique<SkeletonParticlesDef>("skeleton_particles")));
  auto& kamikaze = static_cast<SkeletonKamikaze&>(Make("k:2"));
  kamikaze.SetRotate(RotationY(0.5f));
  for (int tick = 0; tick < 61; ++tick) kamikaze.UpdateAttackParticles();
  ASSERT_EQ(particles->spawned.size(), 1u) << "once the timer passes 1 s";
  const ni::NiPoint3 offset = RotationY(0.5f).GetColumn(0) * -0.5f;
  EXPECT_NEAR(particles->spawned[0].x, offset.x, 1e-6f);
  EXPECT_NEAR(particles->spawned[0].z, offset.z, 1e-6f);
  EXPECT_FLOAT_EQ(kamikaze.particleTimer, 0.0f);
  kamikaze.health = 0.0f;
  for (int tick = 0; tick < 120; ++tick) kamikaze.UpdateAttackParticles();
  EXPECT_EQ(particles->spawned.size(), 1u) << "none when dead";
}

TEST_F(SkeletonKindsTest, TheRangedSkeletonTauntsAfterAHit) {
  struct Case {
    int attack;
    bool connected;
    int next;
  };
  const Case cases[] = {{47, true, 98}, {59, true, 98}, {47, false, 0}, {59, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attack << (c.connected ? " hit" : " missed"));
    GenericNpc& skeleton = Make(nullptr);
    ASSERT_NE(dynamic_cast<SkeletonRanged*>(&skeleton), nullptr);
    skeleton.PlayOnce(c.attack);
    skeleton.attackConnected = c.connected;
    Tick(skeleton);
    EXPECT_TRUE(skeleton.IsAnimationPlaying(c.attack)) << "until it ends";
    test::FinishAnimation(skeleton);
    Tick(skeleton);
    EXPECT_TRUE(skeleton.IsAnimationPlaying(c.next));
  }
}

TEST_F(SkeletonKindsTest, TheRangedSkeletonsHitFollowsItsAnimation) {
  world.AddPhysics();
  Player& player = world.AddPlayer({3.0f, 0.0f, 0.0f});
  struct Case {
    bool hasDamage;
    float damage;
    float push;
  };
  for (const Case& c : {Case{false, 0.0f, 5.0f}, Case{true, 10.0f, 50.0f}, Case{true, 100.0f, 300.0f}}) {
    SCOPED_TRACE(c.damage);
    GenericNpc& skeleton = Make(nullptr);
    skeleton.PlayOnce(47);
    CharacterAnimation* entry = skeleton.FindAnimationEntry(skeleton.currentSequence);
    ASSERT_NE(entry, nullptr);
    entry->hasDamage = c.hasDamage;
    entry->damage = c.damage;
    player.body->velocity = {};
    skeleton.ApplyHit(&player, {1.0f, 0.0f, 0.0f}, 0);
    EXPECT_NEAR(player.body->velocity.x, c.push, 1e-4f);
  }
}

// A caster raises dead skeletons: one raised and killed again gives its death voice again,
// as at its first death, by either damage path.
TEST_F(SkeletonKindsTest, ARaisedSkeletonKilledAgainGivesItsDeathVoiceAgain) {
  constexpr std::uint32_t kDeathVoice = 7u;
  Player& player = world.AddPlayer({3.0f, 0.0f, 0.0f});
  for (const char* kind : {"skel_hth", "skel_ranged"}) {
    SCOPED_TRACE(kind);
    GenericNPCDef& def = world.Def(kind, SkeletonAnimations());
    def.resurrectable = true;
    def.AddSoundEvent(kDeathVoice, 0);
    GenericNpc& skeleton = world.Spawn(def);
    world.sound.log.clear();
    for (int death = 1; death <= 3; ++death) {
      SCOPED_TRACE(death);
      skeleton.TakeDamage(skeleton.health, &player);
      ASSERT_EQ(skeleton.health, 0.0f);
      skeleton.TakeDamage(10.0f, &player);  // the corpse hit again: no voice
      EXPECT_EQ(test::SoundStarts(world.sound, kDeathVoice), death);
      skeleton.Resurrect();
      ASSERT_GT(skeleton.health, 0.0f);
    }
  }
}

TEST_F(SkeletonKindsTest, TheSkeletonGuardKeepsItsFacingWhileItStrikes) {
  GenericNPCDef& def = world.Def("skel_hth", SkeletonAnimations());
  struct Case {
    int animation;
    bool turns;
  };
  for (const Case& c : {Case{0, true}, Case{59, false}, Case{60, false}}) {
    SCOPED_TRACE(c.animation);
    GenericNpc& guard = world.Spawn(def, "s:2");
    ASSERT_NE(dynamic_cast<SkeletonGuard*>(&guard), nullptr);
    guard.PlayOnce(c.animation);
    guard.moveInput = {0.0f, 0.0f, 1.0f};  // a turn from the movement step
    guard.UpdateMovement(TickLength);
    EXPECT_EQ(guard.rotation != ni::NiMatrix3(), c.turns);
  }
}

}  // namespace
}  // namespace zov::game
