// What the player aims at: the lock-on search and its sight lines, the turns of the attack
// and of Vek's weapon release, and the weapon's clearance.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/world/PhysicsTestScene.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// An NPC whose target point lies at (x, the player's target point + dy, z).
test::Target* AddAtEye(CombatRig& rig, float x, float dy, float z) {
  // AddTarget takes the foot position; the 2 taken off makes up for the target point standing that
  // far above it, so dy = 0 puts both target points level.
  const float eye = rig.player->GetTargetPoint().y;
  return rig.AddTarget({x, eye + dy - 2.0f, z});
}

TEST(PlayerTargetingTest, CandidatesByDistanceAndElevation) {
  struct Case {
    ni::NiPoint3 at;  // relative to the player's target point
    bool found;
  };
  // The range ends between 99 and 100.5. At (10, 10) the target stands 45 degrees up and is
  // refused although its cosine with +x, 0.707, would still pass the 0.7 asked for below, so
  // elevation has a limit of its own; 7.4 over 10 is about 36.5 degrees and passes. The last one
  // lies straight behind.
  for (const Case& c : {Case{{99.0f, 0.0f, 0.0f}, true}, Case{{100.5f, 0.0f, 0.0f}, false},
                        Case{{10.0f, 10.0f, 0.0f}, false}, Case{{10.0f, 7.4f, 0.0f}, true},
                        Case{{10.0f, -10.0f, 0.0f}, false}, Case{{-10.0f, 0.0f, 0.0f}, false}}) {
    // A new rig for each case keeps the targets of earlier cases from being candidates or standing
    // in the line of sight.
    CombatRig rig("vek");
    test::Target* t = AddAtEye(rig, c.at.x, c.at.y, c.at.z);
    float cosine = 0.0f;
    Character* found = rig.player->FindLockOnTarget(cosine, 0, false);
    EXPECT_EQ(found, c.found ? t : nullptr) << c.at.x << "," << c.at.y;
    if (found != nullptr) {
      EXPECT_GT(cosine, 0.7f);
    }
  }
}

TEST(PlayerTargetingTest, CyclesThroughTheVisibleInRankingOrder) {
  CombatRig rig("vek");
  test::Target* near = AddAtEye(rig, 10.0f, 0.0f, 0.5f);
  test::Target* far = AddAtEye(rig, 20.0f, 0.0f, -3.0f);
  float cosine = 0.0f;
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, false), near);
  EXPECT_EQ(rig.player->lockOnIndex, 0);
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 1, false), far);
  EXPECT_EQ(rig.player->lockOnIndex, 1);
  // Two candidates are visible, so index 2 wraps round to the first.
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 2, false), near);
  // Along the aim the point is where the ray meets the target's body.
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, true), near);
  // The target point is at x = 10 and the body's near side at 9. The ray runs along z = 0 and
  // still hits, since the target is only 0.5 off it; the far one, at z = -3, is missed.
  EXPECT_NEAR(rig.player->aimPoint.x, 9.0f, 0.05f);
  EXPECT_FLOAT_EQ(cosine, 1.0f);
}

TEST(PlayerTargetingTest, WallsAndBodiesInFrontBlockTheSight) {
  // Declared first and so destroyed last, after the rig and the scene.
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(5.0f, -1.0f, 5.0f, 1.0f, -5.0f, 10.0f);  // across +x, only near z = 0
  auto scene = phys::testing::LoadPhysicsScene(builder);
  CombatRig rig("vek");
  test::Target* hidden = AddAtEye(rig, 10.0f, 0.0f, 0.0f);
  float cosine = 0.0f;
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, false), nullptr) << "all hidden";
  // The line to (20, 6) crosses x = 5 at z = 6 x 5 / 20 = 1.5, past the wall's end at z = 1.
  test::Target* aside = AddAtEye(rig, 20.0f, 0.0f, 6.0f);
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, false), aside) << "the better-ranked one is behind the wall";
  // Hidden targets do not count in the cycle: with one visible, index 1 comes back to it.
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 1, false), aside);
  (void)hidden;

  // A hero (never targetable) standing in front of the other.
  test::Target* shield = AddAtEye(rig, 15.0f, 0.0f, 4.5f);
  // 4.5 / 15 equals 6 / 20, so this body stands exactly on the line to `aside`. Its type bars it
  // from being chosen, yet it still blocks.
  shield->characterType = 2;
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, false), nullptr);
}

TEST(PlayerTargetingTest, TheTwoHundredAndFirstCandidateIsNotRanked) {
  CombatRig rig("vek");
  for (int i = 0; i < 200; ++i) {
    // The angles run from 0.3 to 0.499 rad, which keeps the crowd clear of the +x line to the late
    // target.
    const float angle = 0.3f + 0.001f * static_cast<float>(i);
    AddAtEye(rig, 90.0f * std::cos(angle), 0.0f, 90.0f * std::sin(angle));
  }
  test::Target* late = AddAtEye(rig, 5.0f, 0.0f, 0.0f);
  float cosine = 0.0f;
  EXPECT_NE(rig.player->FindLockOnTarget(cosine, 0, false), late) << "the nearest, but the 201st";
  // Dropping the oldest moves the late one from place 201 to 200, so the limit cuts by order of
  // creation, before distance is compared.
  rig.targets.erase(rig.targets.begin());
  EXPECT_EQ(rig.player->FindLockOnTarget(cosine, 0, false), late) << "the two hundredth is";
}

TEST(PlayerTargetingTest, YsselTurnsToTheStickBeyondHalfAndThenToATarget) {
  for (float stick : {0.5f, 0.51f}) {
    CombatRig rig("yssel");
    Player& p = *rig.player;
    // 80 degrees to her left of +x, towards +z: outside her reach until she faces +z.
    const float a = 80.0f * 3.14159265f / 180.0f;
    // Once the stick has turned her to +z, the target is only 10 degrees off, and a second turn in
    // the same call brings her onto it.
    AddAtEye(rig, 10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a));
    p.attackRequest0 = true;
    p.moveInput = {stick, 0.0f, 0.0f};
    ni::NiMatrix3 facing = p.rotation;
    p.TurnTowardTarget(facing);
    const ni::NiPoint3 forward = p.rotation.GetColumn(0);
    if (stick == 0.5f) {
      EXPECT_EQ(forward, (ni::NiPoint3{1.0f, 0.0f, 0.0f}));
    } else {
      EXPECT_NEAR(forward.x, std::cos(a), 1e-4f);
      EXPECT_NEAR(forward.z, std::sin(a), 1e-4f);
      // The facing passed in is written as well, so a caller that applies it afterwards keeps the
      // turn.
      EXPECT_EQ(facing, p.rotation);
    }
  }
}

TEST(PlayerTargetingTest, TurnsTowardsAPointAtMostOneAndAHalfSteps) {
  CombatRig rig("vek");
  Player& p = *rig.player;
  // The point is 1.571 rad away, so the limit of 1.5 x 0.1 = 0.15 rad decides.
  p.TurnTowardsPoint({0.0f, 0.0f, 10.0f}, 0.1f);
  EXPECT_NEAR(std::atan2(p.rotation.GetColumn(0).z, p.rotation.GetColumn(0).x), 0.15f, 1e-5f);
  p.TurnTowardsPoint({0.0f, 0.0f, -10.0f}, 0.0f);
  EXPECT_NEAR(p.rotation.GetColumn(0).z, -1.0f, 1e-5f) << "step 0 turns fully";
  p.FacePoint(p.GetTranslate());
  EXPECT_NEAR(p.rotation.GetColumn(0).z, -1.0f, 1e-5f) << "a point at the foot keeps the facing";
}

TEST(PlayerTargetingTest, VekTurnsToATargetWhileAReleasePlays) {
  CombatRig rig("vek", {Seq(Anim(0)), Seq(Anim(221))});
  Player& p = *rig.player;
  AddAtEye(rig, 10.0f, 0.0f, 3.0f);
  ni::NiMatrix3 facing = p.rotation;
  p.TurnToLockedTargetOnRelease(facing);
  EXPECT_EQ(facing, ni::NiMatrix3()) << "nothing without the release";
  p.PlayAnimation(p.animationTable[221], true, true, true, 0.0f);
  p.TurnToLockedTargetOnRelease(facing);
  EXPECT_NEAR(std::atan2(facing.GetColumn(0).z, facing.GetColumn(0).x), std::atan2(3.0f, 10.0f), 1e-4f);
  // Here the aim is the target point itself, at 10, not the body's near side as in the search
  // along the aim.
  EXPECT_NEAR(p.aimPoint.x, 10.0f, 1e-5f);
}

TEST(PlayerTargetingTest, VeksWeaponKeepsClearOfWalls) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(3.0f, 10.0f, 3.0f, -10.0f, -5.0f, 10.0f);  // facing the player
  auto scene = phys::testing::LoadPhysicsScene(builder);
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.KeepWeaponClear();
  EXPECT_EQ(p.body->velocity, (ni::NiPoint3{})) << "no weapon, no push";
  p.EquipWeapon(rig.AddGun());
  ASSERT_NE(p.currentWeapon, nullptr);
  p.KeepWeaponClear();
  // The reach of a weapon of no known kind is 4, so the ray reaches 4.25 and meets the wall at 3.
  EXPECT_LT(p.body->velocity.x, 0.0f);
  // The ray overshoots the wall by 4.25 - 3 = 1.25, and the push takes that back within one tick:
  // 1.25 x 60 = 75 units a second.
  EXPECT_NEAR(p.body->velocity.x, -1.25f / TickLength, 0.01f);
  // Cleared so that the next check sees only what the call on the ladder adds.
  p.body->velocity = {};
  p.onLadder = 1;
  p.KeepWeaponClear();
  EXPECT_EQ(p.body->velocity, (ni::NiPoint3{}));
}

}  // namespace
}  // namespace zov::game
