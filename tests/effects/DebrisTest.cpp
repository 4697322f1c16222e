#include <gtest/gtest.h>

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
  debris->box->velocity = {};
  debris->box->angularVelocity = {};
  debris->box->SetPosition({4.0f, 5.0f, 6.0f});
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

}  // namespace
}  // namespace zov::game
