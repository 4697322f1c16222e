#include "npcs/AimController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "npcs/NpcShots.h"
#include "scene/NiNode.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::NpcWorld;

struct AimControllerTest : ::testing::Test {
  NpcWorld world;
  GenericNpc& owner = world.Spawn(world.Def("tank"), nullptr, {10.0f, 0.0f, 0.0f});
  GenericNpc& target = world.Spawn(world.Def("grunt"));
  ni::NiPointer<AimController> aim = ni::NiNew<AimController>(&owner);
};

ni::NiPointer<ni::NiNode> AimedChildOf(ni::NiNode* parent) {
  auto node = ni::NiNew<ni::NiNode>();
  if (parent != nullptr) parent->AttachChild(node.Get());
  return node;
}

TEST_F(AimControllerTest, IsAnActiveClampedControllerNamedForItsClass) {
  EXPECT_EQ(aim->GetClassName(), "AimController");
  EXPECT_EQ(aim->flags, 12);
  EXPECT_FLOAT_EQ(aim->frequency, 1.0f);
  EXPECT_FALSE(aim->RequiresWorldUpdate());
}

// The owner stands at (10, 0, 0) facing +x; R's first column is the aim in the owner's frame.
TEST_F(AimControllerTest, TurnsNodesAboutTheVerticalTowardTheTarget) {
  struct Case {
    const char* name;
    ni::NiPoint3 target;
    bool withTarget;
    ni::NiPoint3 aim;
  };
  const Case cases[] = {
      {"along the owner's own axis: the pose stays", {20.0f, 0.0f, 0.0f}, true, {1.0f, 0.0f, 0.0f}},
      {"to the side", {10.0f, 3.0f, 5.0f}, true, {0.0f, 0.0f, 1.0f}},
      {"straight above: the world origin instead", {10.0f, 30.0f, 0.0f}, true, {-1.0f, 0.0f, 0.0f}},
      {"no target: the world origin", {}, false, {-1.0f, 0.0f, 0.0f}},
  };
  float clock = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock += TickLength;
    target.SetTranslate(c.target);
    ni::NiPointer<ni::NiNode> parent = AimedChildOf(nullptr);
    ni::NiPointer<ni::NiNode> turret = AimedChildOf(parent.Get());
    const ni::NiMatrix3 pose = RotationX(0.3f);
    turret->local.rotation = pose;
    turret->local.translation = {1.0f, 2.0f, 3.0f};
    aim->nodes.clear();
    aim->AddNode(c.withTarget ? &target : nullptr, turret.Get());
    aim->Update(clock);
    const ni::NiMatrix3 r = turret->local.rotation * ni::NiMatrix3{{{pose.m[0][0], pose.m[1][0], pose.m[2][0]},
                                                                    {pose.m[0][1], pose.m[1][1], pose.m[2][1]},
                                                                    {pose.m[0][2], pose.m[1][2], pose.m[2][2]}}};
    const ni::NiPoint3 d = r.GetColumn(0);
    EXPECT_NEAR(d.x, c.aim.x, 1e-5f);
    EXPECT_NEAR(d.y, c.aim.y, 1e-5f);
    EXPECT_NEAR(d.z, c.aim.z, 1e-5f);
    EXPECT_NEAR(r.m[1][1], 1.0f, 1e-5f) << "about the vertical only";
    EXPECT_EQ(turret->local.translation, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
  }
}

TEST_F(AimControllerTest, ARootNodeTakesTheAimAsItsWholeRotation) {
  target.SetTranslate({10.0f, 0.0f, 5.0f});
  ni::NiPointer<ni::NiNode> root = AimedChildOf(nullptr);
  root->local.rotation = RotationX(0.3f);
  aim->AddNode(&target, root.Get());
  aim->Update(0.0f);
  // R with d = (0, 0, 1): rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
  const ni::NiMatrix3 expected{{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(root->local.rotation.m[i][k], expected.m[i][k], 1e-6f);
  }
}

TEST_F(AimControllerTest, NodesAreKeptOnceAndTheLastTargetHolds) {
  ni::NiPointer<ni::NiNode> a = AimedChildOf(nullptr);
  ni::NiPointer<ni::NiNode> b = AimedChildOf(nullptr);
  aim->AddNode(&target, a.Get());
  aim->AddNode(&target, a.Get());
  EXPECT_EQ(aim->nodes.size(), 1u);
  aim->AddNode(&target, nullptr);  // a null node changes nothing, the target included
  EXPECT_EQ(aim->target, &target);
  aim->AddNode(nullptr, b.Get());
  EXPECT_EQ(aim->nodes.size(), 2u);
  EXPECT_EQ(aim->target, nullptr);
}

// The scene may update a model twice at one clock; the keyframe controllers then leave the
// aimed pose as it is, and the aim must not turn it again. The next clock aims the pose the
// animation sets then.
TEST_F(AimControllerTest, ARepeatedTimeDoesNotTurnTheNodesAgain) {
  target.SetTranslate({10.0f, 0.0f, 5.0f});
  ni::NiPointer<ni::NiNode> parent = AimedChildOf(nullptr);
  ni::NiPointer<ni::NiNode> turret = AimedChildOf(parent.Get());
  aim->AddNode(&target, turret.Get());
  auto aimedAt = [&](float time) {
    aim->Update(time);
    return turret->local.rotation.GetColumn(0);
  };
  const ni::NiPoint3 once = aimedAt(1.0f);
  EXPECT_NEAR(once.z, 1.0f, 1e-5f);
  const ni::NiPoint3 again = aimedAt(1.0f);
  EXPECT_NEAR(again.x, once.x, 1e-5f);
  EXPECT_NEAR(again.z, once.z, 1e-5f) << "a second pass at one clock leaves the aim";
  turret->local.rotation = ni::NiMatrix3();  // the keyframe controllers' pose of the next clock
  const ni::NiPoint3 next = aimedAt(1.0f + TickLength);
  EXPECT_NEAR(next.x, once.x, 1e-5f);
  EXPECT_NEAR(next.z, once.z, 1e-5f);
}

// A character target deleted before the controller (the player at the level's end) is
// never read again: the nodes aim as without a target.
TEST_F(AimControllerTest, ADeletedCharacterTargetIsNoLongerRead) {
  GenericNpc& doomed = world.Spawn(world.Def("victim"), nullptr, {10.0f, 0.0f, 5.0f});
  ni::NiPointer<ni::NiNode> node = AimedChildOf(nullptr);
  aim->AddNode(&doomed, node.Get());
  EXPECT_EQ(aim->CurrentTarget(), &doomed);
  aim->Update(0.0f);
  EXPECT_NEAR(node->local.rotation.GetColumn(0).z, 1.0f, 1e-5f) << "toward the target while it lives";
  world.npcs.pop_back();  // deletes it
  EXPECT_EQ(aim->CurrentTarget(), nullptr);
  node->local.rotation = ni::NiMatrix3();
  aim->Update(TickLength);  // under AddressSanitizer a read of the deleted target would be reported
  EXPECT_NEAR(node->local.rotation.GetColumn(0).x, -1.0f, 1e-5f) << "toward the world origin";
}

// The controller hangs in a chain that outlives the model; a released model's nodes stay
// alive while it can still turn them.
TEST_F(AimControllerTest, ANodeOfAReleasedModelIsNeverWrittenAfterItIsFreed) {
  ASSERT_TRUE(owner.model);
  ni::NiAVObject* head = FindObjectByName(owner.model.Get(), "Head");
  ASSERT_NE(head, nullptr);
  aim->AddNode(&target, head);
  owner.ReleaseModel();
  EXPECT_FALSE(owner.model);
  aim->Update(0.0f);  // under AddressSanitizer a freed node would be reported here
  EXPECT_EQ(aim->nodes.front().Get(), head);
}

}  // namespace
}  // namespace zov::game
