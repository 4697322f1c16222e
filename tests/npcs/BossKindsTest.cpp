// The OrlamBoss's cannon orders, pose grid and twin shot; the HighPriest's attack, spell
// and floor strike with its ring of ripples and warp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/Ripple.h"
#include "scene/NiNode.h"
#include "scene/NiSourceTexture.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;

// The shots a kind asks for, instead of spawning them.
template <class Kind>
class ShotRecordingKind : public Kind {
 public:
  using Kind::Kind;
  struct Shot {
    int kind;
    ni::NiPoint3 origin;
    ni::NiMatrix3 orientation;
    bool silent;
  };
  // Keeps the kind, place, orientation and silence of each shot and drops the last float. The base
  // version is not called, so a test can read the request without a projectile entering the level.
  void FireWeapon(int behaviourKind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation, bool silent,
                  float) override {
    shots.push_back({behaviourKind, origin, orientation, silent});
  }
  std::vector<Shot> shots;
};

// Records the two points of each effect spawned.
class BossEffectDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "BossEffectDef"; }
  // Puts nothing into the level and returns null, so the effect a boss asks for shows up in this
  // list and not among the level's objects.
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3& direction) override {
    spawned.emplace_back(position, direction);
    return nullptr;
  }
  std::vector<std::pair<ni::NiPoint3, ni::NiPoint3>> spawned;
};

// The nine cannon poses lie three to a row: 233 to 235 raised, 236 to 238 level, 239 to 241
// lowered. Each carries the firing key at 0.5. 61 is present although the priest must not play it,
// which shows that he ignores it by choice and not for want of the animation.
std::vector<NpcAnimation> BossAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {59, 61, 78}) list.push_back({index});
  // The cannon pose grid: raised, level and lowered rows, each left, centre and right.
  for (int index = 233; index <= 241; ++index) list.push_back({index, 1.0f, {{0.5f, "morph:firew"}}});
  return list;
}

void ExpectBossPointNear(const ni::NiPoint3& actual, const ni::NiPoint3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Takes the vector by value because Normalize works in place, so a literal can be passed straight
// in.
ni::NiPoint3 CannonUnit(ni::NiPoint3 v) {
  ni::NiPoint3::Normalize(v);
  return v;
}

struct BossKindsTest : ::testing::Test {
  // The level owns the bosses, and this body runs before the member world is destroyed, so they go
  // while their level still exists.
  ~BossKindsTest() override { world.level.DeleteAll(); }

  // The same animation list goes to the definition and to the archive that supplies the sequences;
  // the two have to agree. AddSoundEvent takes the sample first and the event second. They are
  // equal here, so 10 in the sound log stands for both. Kind 12 is the value the recorded shots
  // are checked against.
  GenericNPCDef& BossDef(const char* name) {
    GenericNPCDef& def = world.Def(name, BossAnimations(), KindArchive("Npc_ROOTBONE:Animation (Translational)", BossAnimations()));
    def.AddSoundEvent(10u, 10);
    def.AddSoundEvent(1u, 1);
    def.behaviourKind = 12;
    return def;
  }
  // Made as the factory makes it, owned by the level.
  template <class Kind>
  ShotRecordingKind<Kind>& Make(const char* defName) {
    GenericNPCDef& def = BossDef(defName);
    auto* made = new ShotRecordingKind<Kind>(world.level, def, {}, ni::NiMatrix3());
    made->SetOwner(&world.level);
    made->Init();
    made->CreateModel();
    // Animation 0 is started last, so each test begins with a current sequence that an order can
    // replace or leave alone.
    made->PlayAnimation(made->animationTable[0], false, true, true, 0.0f);
    return *made;
  }
  // Runs the animation step alone, without movement. The flag is raised by hand because
  // UpdateAnimation is called directly.
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }
  // Walks the level from NextObject(nullptr) until it returns null. The list keeps the level's
  // order, and the floor strike test relies on that to match entry i with the ring raised i-th.
  std::vector<Ripple*> Ripples() {
    std::vector<Ripple*> ripples;
    for (GameObject* o = world.level.NextObject(nullptr); o != nullptr; o = world.level.NextObject(o)) {
      if (auto* ripple = dynamic_cast<Ripple*>(o)) ripples.push_back(ripple);
    }
    return ripples;
  }

  NpcWorld world;
};

TEST_F(BossKindsTest, TheCannonTurnsOnEverySecondOrderTowardTheirAverage) {
  struct Case {
    const char* name;
    ni::NiPoint3 first, second;
    int from;  // the mix runs from animation `from` into from + 1
    float weight;
  };
  // The height of the average picks the row: 0.6 is raised, -0.8 lowered, while -0.31 still counts
  // as level. Its z picks the pair of poses and the weight of the second. At z 0 the pair 236 and
  // 237 has weight 1, which is the centre pose alone. To the right, (1, 0, 0.2) has a unit z of
  // about 0.196, so 238 gets about 0.39 over 237. Far to the left the weight stops at 0, which is
  // 236 alone.
  const Case cases[] = {
      {"level ahead", {1.0f, 0.0f, 0.5f}, {1.0f, 0.0f, -0.5f}, 236, 1.0f},
      {"raised", {0.8f, 0.6f, 0.0f}, {0.8f, 0.6f, 0.0f}, 233, 1.0f},
      {"lowered steeply", {0.6f, -0.8f, 0.0f}, {0.6f, -0.8f, 0.0f}, 239, 1.0f},
      {"lowered a little stays level", {0.95f, -0.3122499f, 0.0f}, {0.95f, -0.3122499f, 0.0f}, 236, 1.0f},
      {"to the right", CannonUnit({1.0f, 0.0f, 0.2f}), CannonUnit({1.0f, 0.0f, 0.2f}), 237, 2.0f * CannonUnit({1.0f, 0.0f, 0.2f}).z},
      {"to the left, clamped", CannonUnit({0.3f, 0.0f, -1.0f}), CannonUnit({0.3f, 0.0f, -1.0f}), 236, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& boss = Make<OrlamBoss>("orlam_boss");
    ni::NiSequence* before = boss.currentSequence;
    EXPECT_FALSE(boss.FireCannon(CannonUnit(c.first)));
    EXPECT_EQ(boss.currentSequence, before) << "the first order only stores its direction";
    EXPECT_FALSE(boss.attackRequest0);
    EXPECT_FALSE(boss.FireCannon(CannonUnit(c.second)));
    EXPECT_EQ(boss.currentSequence, boss.animationTable[c.from]);
    EXPECT_EQ(boss.mixSequence, boss.animationTable[c.from + 1]);
    EXPECT_NEAR(boss.keyframeManager->GetMixWeight(), c.weight, 1e-5f);
    EXPECT_TRUE(boss.attackRequest0);
    // The count is back at 0 after the second order, so the pairing starts over with the next one.
    EXPECT_EQ(boss.cannonCalls, 0);
  }
}

TEST_F(BossKindsTest, ThePoseRunsFreelyForAFewTicksAfterAnOrder) {
  auto& boss = Make<OrlamBoss>("orlam_boss");
  boss.FireCannon({1.0f, 0.0f, 0.0f});
  boss.FireCannon({1.0f, 0.0f, 0.0f});
  int ticks = 0;
  // The cap of 100 turns a request that is not cleared into a failed check instead of an endless
  // loop.
  while (boss.attackRequest0 && ticks < 100) {
    Tick(boss);
    ++ticks;
  }
  // The pose lasts the smallest whole number of ticks that covers its time. Taking off 1e-3 before
  // rounding up absorbs float error: a quotient of 6.00001 must give 6 and not 7.
  EXPECT_EQ(ticks, static_cast<int>(std::ceil(OrlamBoss::kCannonPoseTime / TickLength - 1e-3f)));
  EXPECT_FLOAT_EQ(boss.cannonTimer, OrlamBoss::kCannonPoseTime);
  // It stands where the script put it and never thinks.
  boss.moveInput = {0.0f, 1.0f, 1.0f};
  const ni::NiMatrix3 facing = boss.rotation;
  boss.UpdateMovement(TickLength);
  EXPECT_EQ(boss.rotation, facing);
  // A direct SetFacing still turns the boss; it is the movement step that leaves the rotation
  // alone.
  boss.SetFacing(ni::RotationY(0.25f));
  EXPECT_EQ(boss.rotation, ni::RotationY(0.25f));
}

TEST_F(BossKindsTest, TheTwinShotFliesAlongTheFirstOrderAndOnlyTheFirstIsHeard) {
  auto& boss = Make<OrlamBoss>("orlam_boss");
  // The two orders point 45 degrees to either side of +x, so their average is +x. Shots that fly
  // along the first order therefore cannot have taken the average, which serves to pick the pose.
  const ni::NiPoint3 first = CannonUnit({1.0f, 0.0f, 1.0f});
  boss.FireCannon(first);
  boss.FireCannon(CannonUnit({1.0f, 0.0f, -1.0f}));
  boss.shotOrientation = ni::RotationY(0.5f);
  // Half a unit along the third column of shotOrientation, to each side of the tip node, leaves
  // the two shots one unit apart. Both also start half a unit forward along the first order.
  const ni::NiPoint3 half = ni::RotationY(0.5f).GetColumn(2) * 0.5f;
  // The key is spelled in other letter case than in the animations, so the comparison has to
  // ignore case.
  boss.OnAnimationEvent(boss.clock, "MORPH:FireW");
  ASSERT_EQ(boss.shots.size(), 2u);
  ASSERT_FALSE(boss.tipNodes.empty());
  const ni::NiPoint3 origin = boss.tipNodes.front()->world.translation;
  ExpectBossPointNear(boss.shots[0].origin, origin - half + first * 0.5f);
  ExpectBossPointNear(boss.shots[1].origin, origin + half + first * 0.5f);
  EXPECT_FALSE(boss.shots[0].silent);
  EXPECT_TRUE(boss.shots[1].silent);
  for (const auto& shot : boss.shots) {
    EXPECT_EQ(shot.kind, 12);
    ExpectBossPointNear(shot.orientation.GetColumn(0), first);
    // The third column is the flight direction turned a quarter in the ground plane. With first at
    // (0.707, 0, 0.707) it is (-0.707, 0, 0.707), and its cross product with first gives (0, 1,
    // 0), so the shot stays upright.
    ExpectBossPointNear(shot.orientation.GetColumn(2), {-first.z, 0.0f, first.x});
    ExpectBossPointNear(shot.orientation.GetColumn(1), ni::NiPoint3{-first.z, 0.0f, first.x}.Cross(first));
  }
  // Other keys are GenericNpc's.
  boss.OnAnimationEvent(boss.clock, "morph:hitstart");
  EXPECT_TRUE(boss.attackSweeping);
  EXPECT_EQ(boss.shots.size(), 2u);
}

TEST_F(BossKindsTest, ThePriestAttacksWith59AndHasNoSpecialAttack) {
  auto& priest = Make<HighPriest>("high_priest");
  priest.gestureRequestB = true;
  Tick(priest);
  EXPECT_FALSE(priest.gestureRequestB) << "cleared, not played";
  EXPECT_FALSE(priest.IsAnimationPlaying(61));
  priest.gestureRequestA = true;
  // Set beforehand so that the start of the attack can be seen to clear it.
  priest.attackConnected = true;
  world.sound.log.clear();
  Tick(priest);
  EXPECT_TRUE(priest.IsAnimationPlaying(59));
  EXPECT_FALSE(priest.attackConnected);
  // The log tells a sound played at a place, "play at", from one that follows a node, "play on".
  // The attack uses the first and the death call below uses the second.
  EXPECT_EQ(world.sound.log, std::vector<std::string>{"play at 10"});
  // It holds 59 while it runs, whatever else is asked.
  priest.gestureRequestA = false;
  priest.moveInput = {0.0f, 1.0f, 0.0f};
  Tick(priest);
  EXPECT_TRUE(priest.IsAnimationPlaying(59));
  // Dead, a death animation of its own with the death call on its node.
  priest.health = 0.0f;
  world.sound.log.clear();
  Tick(priest);
  // Either death variant may be picked, so both are accepted. 59 was still running a tick earlier,
  // so death breaks the hold that movement could not.
  EXPECT_TRUE(priest.IsAnimationPlaying(77) || priest.IsAnimationPlaying(78));
  EXPECT_EQ(world.sound.log, std::vector<std::string>{"play on 1"});
}

TEST_F(BossKindsTest, ThePriestsSpellLeavesSevenAboveHisAttackNode) {
  auto& priest = Make<HighPriest>("high_priest");
  priest.OnAnimationEvent(priest.clock, "Morph:Cast_Spell");
  ASSERT_EQ(priest.shots.size(), 1u);
  ASSERT_FALSE(priest.tipNodes.empty());
  ExpectBossPointNear(priest.shots[0].origin, priest.tipNodes.front()->world.translation + ni::NiPoint3{0.0f, 7.0f, 0.0f});
  EXPECT_FALSE(priest.shots[0].silent);
}

TEST_F(BossKindsTest, TheFloorStrikeRaisesRipplesAndWarpsOnlyWhenAWarpWaits) {
  enum class RippleSource { kTextured, kMissing, kNotRipples };
  struct Case {
    const char* name;
    bool warp;
    RippleSource ripples;
    std::size_t count;
  };
  const Case cases[] = {
      {"no warp waits", false, RippleSource::kTextured, 0},
      {"a warp waits", true, RippleSource::kTextured, HighPriest::kFloorRipples},
      {"\"HP_ripples\" is no ripple definition", true, RippleSource::kNotRipples, 0},
      {"no \"HP_ripples\": one is made", true, RippleSource::kMissing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Level and library are both emptied for each case. Rings from an earlier case would be
    // counted again, and an earlier "HP_ripples" would be found where the case needs it absent.
    world.level.DeleteAll();
    world.library.Defs.clear();
    auto* warpEffect = static_cast<BossEffectDef*>(world.library.Add(std::make_unique<BossEffectDef>("spell_warp")));
    // Stays null unless the case supplies a textured definition; the checks that use it at the end
    // are reached in that case alone.
    RippleDef* ripples = nullptr;
    if (c.ripples == RippleSource::kTextured) {
      ripples = static_cast<RippleDef*>(world.library.Add(std::make_unique<RippleDef>("HP_ripples")));
      ripples->Texture = ni::NiNew<ni::NiSourceTexture>();
      ripples->Rate = 0.3f;
    } else if (c.ripples == RippleSource::kNotRipples) {
      world.library.Add(std::make_unique<BossEffectDef>("HP_ripples"));
    }
    auto& priest = Make<HighPriest>("high_priest");
    const ni::NiPoint3 start{10.0f, 2.0f, -4.0f};
    priest.SetTranslate(start);
    priest.steering.warpPending = c.warp;
    priest.steering.warpDestination = {50.0f, 0.0f, 20.0f};
    priest.OnAnimationEvent(priest.clock, "morph:hit_floor");

    ExpectBossPointNear(priest.GetTranslate(), c.warp ? priest.steering.warpDestination : start);
    // Holds in each case: a strike uses up the warp that waits, and without one the flag was
    // already false.
    EXPECT_FALSE(priest.steering.warpPending);
    ASSERT_EQ(warpEffect->spawned.size(), c.warp ? 1u : 0u);
    const std::vector<Ripple*> rings = Ripples();
    ASSERT_EQ(rings.size(), c.count);
    // The strike adds the definition to the library but raises no rings from it, and the warp
    // still goes through.
    if (c.ripples == RippleSource::kMissing) {
      auto* made = dynamic_cast<RippleDef*>(world.library.Find("HP_ripples"));
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->Colour.r, 1.0f);
      EXPECT_EQ(made->Blend, 1);
    }
    if (!c.warp) continue;
    // The warp effect appears where the priest stood before he moved, not at his destination.
    ExpectBossPointNear(warpEffect->spawned[0].first, start);
    if (c.count == 0) continue;
    const ni::NiPoint3 half = priest.body->halfExtents;
    const float r0 = 5.0f * std::max(half.x, half.z);
    // The widening adds up from ring to ring: 0, then 2/15, then 6/15, which is i * (i + 1) / 15.
    // The last ring, i = 14, reaches 14 * 15 / 15 = 14, the figure checked after the loop.
    float widening = 0.0f;
    for (int i = 0; i < HighPriest::kFloorRipples; ++i) {
      SCOPED_TRACE(i);
      const float t = static_cast<float>(i) / 15.0f;
      widening += 2.0f * t;
      EXPECT_NEAR(rings[i]->FinalX, r0 + widening, 1e-4f);
      EXPECT_NEAR(rings[i]->FinalZ, r0 + widening, 1e-4f);
      EXPECT_FLOAT_EQ(rings[i]->Rate, 1.0f + 0.75f * t);
      // The rings climb from the priest's old height in steps of 2/15 of his half height, so the
      // last one lies 28/15 of it above the start.
      EXPECT_NEAR(rings[i]->GetTranslate().y, start.y + half.y * (2.0f / 15.0f) * i, 1e-4f);
      // 0.20943951 is pi / 15, so each ring is turned 12 degrees further than the one before.
      ExpectBossPointNear(rings[i]->GetRotate().GetColumn(0), ni::RotationY(0.20943951f * i).GetColumn(0));
    }
    EXPECT_NEAR(rings.back()->FinalX, r0 + 14.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ripples->Rate, 0.3f) << "the definition's rate comes back";
    EXPECT_EQ(ripples->Colour.r, 1.0f);
    EXPECT_EQ(ripples->Colour.b, 0.0f);
  }
}

}  // namespace
}  // namespace zov::game
