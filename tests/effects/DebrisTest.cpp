/*
 * Spawns debris from a definition with a box shape and checks the body it gets, its random
 * orientation and the moment the body is dropped. While the box exists, PostUpdate copies its
 * place and rotation to the node; after enough frames at rest the box goes and the node stays. The
 * orientation comes from the shared random generator, so the test that predicts it must seed that
 * generator again just before the spawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/Random.h"
#include "effects/Debris.h"
#include "tests/effects/PickupTestKit.h"
#include "world/DebrisDef.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

struct DebrisRig : test::PickupLevel {
  DebrisRig() {
    level.PhysicRef = std::make_shared<phys::Physic>();
    stage = level.CreateStage("StageA");
    auto made = std::make_unique<DebrisDef>("CratePart");
    made->Shape = 1;
    made->Size[0] = 1.0f;
    made->Size[1] = 0.5f;
    made->Size[2] = 2.0f;
    made->Model = ni::NiNew<ni::NiNode>();
    def = static_cast<DebrisDef*>(library.Add(std::move(made)));
  }
  // The same default matrix is passed each time, so orientations that differ come from the spawn
  // itself.
  Debris* Spawn(Owner* owner) {
    return static_cast<Debris*>(def->Spawn(level, owner, {1.0f, 2.0f, 3.0f}, ni::NiMatrix3(), nullptr));
  }
  Stage* stage = nullptr;
  DebrisDef* def = nullptr;
};

TEST(DebrisTest, ABoxOfItsHalfExtentsWeighsItsVolume) {
  DebrisRig rig;
  Debris* debris = rig.Spawn(rig.stage);
  ASSERT_NE(debris, nullptr);
  ASSERT_TRUE(debris->box);
  // Size holds half extents, so the edges are 2, 1 and 4 and their product is 8.
  EXPECT_EQ(debris->box->mass, 8.0f) << "8 x 1 x 0.5 x 2";
  ni::NiPoint3 at;
  debris->box->GetPosition(at);
  EXPECT_EQ(at, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(rig.Spawn(&rig.level), nullptr) << "debris belongs to stages";
  rig.def->Shape = 2;
  Debris* ball = rig.Spawn(rig.stage);
  EXPECT_TRUE(ball->model);
  EXPECT_FALSE(ball->box) << "spheres get no body";
}

TEST(DebrisTest, TwoInARowGetDifferentOrientations) {
  DebrisRig rig;
  Debris* first = rig.Spawn(rig.stage);
  Debris* second = rig.Spawn(rig.stage);
  EXPECT_FALSE(first->box->rotation == second->box->rotation);
  EXPECT_FALSE(first->box->rotation == ni::NiMatrix3());
}

TEST(DebrisTest, TheBoxGoesOnTheTwelfthFrameAtRest) {
  DebrisRig rig;
  Debris* debris = rig.Spawn(rig.stage);
  // Settled: the physics step has brought its speeds to nothing.
  debris->box->velocity = {};
  debris->box->angularVelocity = {};
  debris->box->SetPosition({4.0f, 5.0f, 6.0f});
  // Eleven frames at rest keep the box and the twelfth drops it, so the loop stops one short.
  for (int frame = 1; frame <= 11; ++frame) {
    debris->PostUpdate();
    ASSERT_TRUE(debris->box) << "frame " << frame;
  }
  EXPECT_EQ(debris->Node->local.translation, (ni::NiPoint3{4.0f, 5.0f, 6.0f})) << "the node follows the box";
  debris->PostUpdate();
  EXPECT_FALSE(debris->box);
  debris->PostUpdate();
  EXPECT_EQ(debris->Node->local.translation, (ni::NiPoint3{4.0f, 5.0f, 6.0f})) << "it stays where it lies";
}

// The three draws give B, C and A in that order; the orientation is Rx(A) Ry(C) Rz(B).
TEST(DebrisTest, TheOrientationTurnsAboutZThenYThenX) {
  DebrisRig rig;
  // The expected angles use up three draws. Seeding with 77 again below makes the spawn draw the
  // same three. A draw of 32767 would give an angle of 6 radians.
  SeedRandom(77);
  const float b = static_cast<float>(Random()) / 32767.0f * 6.0f;
  const float c = static_cast<float>(Random()) / 32767.0f * 6.0f;
  const float a = static_cast<float>(Random()) / 32767.0f * 6.0f;
  SeedRandom(77);
  Debris* debris = rig.Spawn(rig.stage);
  ASSERT_TRUE(debris->box);
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
              sc = std::sin(c);
  const float expected[3][3] = {
      {cc * cb, cc * sb, -sc},
      {-ca * sb + sa * sc * cb, ca * cb + sa * sc * sb, sa * cc},
      {sa * sb + ca * sc * cb, -sa * cb + ca * sc * sb, ca * cc},
  };
  debris->PostUpdate();
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(debris->box->rotation.m[r][k], expected[r][k], 1e-5f) << r << k;
      EXPECT_NEAR(debris->Node->local.rotation.m[r][k], expected[r][k], 1e-5f) << "the node follows its box";
    }
  }
}

}  // namespace
}  // namespace zov::game
