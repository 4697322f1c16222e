// World transforms, world bounds and the selective update.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPortal.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTextureEffect.h"

namespace zov::ni {
namespace {

// Makes a turn about z for column vectors, so 90 degrees takes the x axis to the y axis. Only the
// upper left 2 by 2 block is written; the rest stays as NiMatrix3 starts out.
NiMatrix3 TurnZ(float radians) {
  NiMatrix3 m;
  m.m[0][0] = std::cos(radians);
  m.m[0][1] = -std::sin(radians);
  m.m[1][0] = std::sin(radians);
  m.m[1][1] = std::cos(radians);
  return m;
}

// A shape whose data has the given model bound.
NiPointer<NiTriShape> MakeShape(const NiBoundingSphere& modelBound) {
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  // The data has no vertices, so the bounds in these tests come from the stored sphere alone.
  NiPointer<NiTriShapeData> data = NiNew<NiTriShapeData>();
  data->modelBound = modelBound;
  shape->data = data;
  return shape;
}

// Merging gives the smallest sphere around both. For the separate pair the radius is (4 + 1 + 1) /
// 2 = 3, and the center moves 3 - 1 = 2 toward the other sphere. The overlapping pair gives (2 + 2
// + 1) / 2 = 2.5 with a shift of 0.5. Equal centers have no direction to move in and must not lead
// to a division by zero.
TEST(NiUpdateTest, BoundingSphereMerges) {
  struct Case {
    const char* what;
    NiBoundingSphere a, b, expected;
  };
  const Case cases[] = {
      {"equal spheres", {{1, 2, 3}, 2}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
      {"other inside", {{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
      {"this inside a larger one", {{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
      {"apart", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
      {"overlapping", {{0, 0, 0}, 2}, {{2, 0, 0}, 1}, {{0.5f, 0, 0}, 2.5f}},
  };
  for (const Case& c : cases) {
    NiBoundingSphere merged = c.a;
    merged.Merge(c.b);
    EXPECT_EQ(merged, c.expected) << c.what;
  }
}

// Each world transform is the parent's applied to the local one, and the bounds are then merged
// from the children upwards.
TEST(NiUpdateTest, DownwardUpdateComposesTransformsAndMergesBounds) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  root->local.translation = {10, 0, 0};
  root->local.scale = 2;
  NiPointer<NiNode> arm = NiNew<NiNode>();
  arm->local.rotation = TurnZ(static_cast<float>(M_PI / 2));
  arm->local.translation = {0, 1, 0};
  root->AttachChild(arm.Get());
  NiPointer<NiTriShape> hand = MakeShape({{0, 0, 0}, 1});
  hand->local.translation = {1, 0, 0};
  arm->AttachChild(hand.Get());
  NiPointer<NiTriShape> foot = MakeShape({{0, 0, 0}, 1});
  foot->local.translation = {0, -3, 0};
  root->AttachChild(foot.Get());
  // A light has no bound and does not count.
  root->AttachChild(NiNew<NiPointLight>().Get());

  root->UpdateDownward(0.0f, true);
  // The parent's scale applies to the child's offset: 10 + 2 * 0 and 0 + 2 * 1. The arm's own
  // rotation does not move the arm itself.
  EXPECT_EQ(arm->world.translation, (NiPoint3{10, 2, 0}));
  // The arm turns the hand's offset along x into y, and the root's scale doubles it, so y is 2 + 2
  // = 4. The quarter turn is not exact in floating point, hence the tolerance.
  EXPECT_NEAR(hand->world.translation.x, 10.0f, 1e-6f);
  EXPECT_NEAR(hand->world.translation.y, 4.0f, 1e-6f);
  EXPECT_EQ(hand->world.scale, 2.0f);
  EXPECT_EQ(hand->worldBound.radius, 2.0f);
  EXPECT_EQ(foot->worldBound, (NiBoundingSphere{{10, -6, 0}, 2}));
  // Hand (10, 4) r 2 merged with foot (10, -6) r 2.
  EXPECT_NEAR(root->worldBound.center.y, -1.0f, 1e-5f);
  // The centers are 10 apart, so the radius is (10 + 2 + 2) / 2 = 7, and the center lies 5 below
  // the hand.
  EXPECT_NEAR(root->worldBound.radius, 7.0f, 1e-5f);
  EXPECT_TRUE(root->HasBound());

  // A node whose children all lack bounds keeps its old bound and has none itself.
  NiPointer<NiNode> lights = NiNew<NiNode>();
  lights->worldBound = {{7, 7, 7}, 3};
  lights->AttachChild(NiNew<NiPointLight>().Get());
  lights->UpdateDownward(0.0f, false);
  EXPECT_EQ(lights->worldBound, (NiBoundingSphere{{7, 7, 7}, 3}));
  EXPECT_FALSE(lights->HasBound());
}

// A switching node passes its update only to the chosen child and takes its bound from that child
// alone. The revision counter rises with each update, and the chosen child is stamped with its
// current value, so a stale child can be told from a current one.
TEST(NiUpdateTest, SwitchNodesUpdateOnlyTheChosenChild) {
  NiPointer<NiSwitchNode> node = NiNew<NiSwitchNode>();
  // The flag is added to the flags the node already has, since overwriting them would drop its
  // defaults.
  node->flags |= NiSwitchNode::kSwitchingActive;
  node->local.translation = {5, 0, 0};
  NiPointer<NiTriShape> first = MakeShape({{0, 0, 0}, 1});
  NiPointer<NiTriShape> second = MakeShape({{0, 0, 0}, 4});
  node->AttachChild(first.Get());
  node->AttachChild(second.Get());

  // Nothing chosen: neither the node's transform nor a child moves, but the revision does.
  node->childIndex = -1;
  node->UpdateDownward(1.0f, true);
  EXPECT_EQ(node->world.translation, (NiPoint3{}));
  EXPECT_EQ(node->updateRevision, 1u);

  node->childIndex = 0;
  node->UpdateDownward(2.0f, true);
  EXPECT_EQ(node->updateRevision, 2u);
  EXPECT_EQ(first->world.translation, (NiPoint3{5, 0, 0}));
  EXPECT_EQ(second->world.translation, (NiPoint3{}));
  // The second shape's radius of 4 would show here if it were merged in.
  EXPECT_EQ(node->worldBound, (NiBoundingSphere{{5, 0, 0}, 1}));
  ASSERT_EQ(node->childRevisions.size(), 2u);
  EXPECT_EQ(node->childRevisions[0], 2u);
  // The second child was not chosen in either update, so its stamp is still 0 while the node is at
  // 2.
  EXPECT_EQ(node->childRevisions[1], 0u);
  EXPECT_EQ(node->lastUpdateTime, 2.0f);

  // The selective pass moves a switching node even without the world-update flag.
  node->flags = static_cast<std::uint16_t>(node->flags & ~NiAVObject::kSelectiveWorldUpdate);
  node->local.translation = {6, 0, 0};
  // Child 0 is still chosen. With index -1 the full update above did not move the node.
  node->UpdateSelective(3.0f);
  EXPECT_EQ(node->world.translation, (NiPoint3{6, 0, 0}));
  EXPECT_EQ(node->updateRevision, 3u);
}

// The bound is centered on the billboard, with a radius that reaches the far side of the child's
// sphere: the center (3, 4, 0) is 5 away, plus radius 1 gives 6. Turning the node about its center
// cannot carry the child outside. Without children the old bound stays, even though the node has
// moved.
TEST(NiUpdateTest, BillboardBoundHoldsItsChildrenInEveryOrientation) {
  NiPointer<NiBillboardNode> empty = NiNew<NiBillboardNode>();
  empty->worldBound = {{1, 1, 1}, 1};
  empty->local.translation = {9, 9, 9};
  empty->UpdateDownward(0.0f, true);
  EXPECT_EQ(empty->worldBound, (NiBoundingSphere{{1, 1, 1}, 1}));

  NiPointer<NiBillboardNode> board = NiNew<NiBillboardNode>();
  board->local.translation = {0, 0, 0};
  NiPointer<NiTriShape> shape = MakeShape({{3, 4, 0}, 1});
  board->AttachChild(shape.Get());
  board->UpdateDownward(4.0f, false);
  EXPECT_EQ(board->worldBound, (NiBoundingSphere{{0, 0, 0}, 6}));
  // The node keeps the time and the controller argument of its last update.
  EXPECT_EQ(board->lastUpdateTime, 4.0f);
  EXPECT_EQ(board->lastUpdateControllers, 0);
}

// The flags let the selective pass skip branches that cannot change. A keyframe controller makes
// its node and the nodes below it need world updates, and a skin does the same for its shape.
TEST(NiUpdateTest, SelectiveFlagsFollowControllersAndSkins) {
  // root -> [animated (keyframe controller) -> [still], skinned shape, plain]
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> animated = NiNew<NiNode>();
  NiPointer<NiKeyframeController> controller = NiNew<NiKeyframeController>();
  controller->SetTarget(animated.Get());
  NiPointer<NiNode> still = NiNew<NiNode>();
  animated->AttachChild(still.Get());
  NiPointer<NiTriShape> skinned = MakeShape({{0, 0, 0}, 1});
  // The skin instance is empty, with no bones or data; its presence alone marks the shape as
  // moving.
  skinned->skinInstance = NiNew<NiSkinInstance>();
  NiPointer<NiTriShape> plain = MakeShape({{0, 0, 0}, 1});
  root->AttachChild(animated.Get());
  root->AttachChild(skinned.Get());
  root->AttachChild(plain.Get());

  bool selective = false;
  bool rigid = true;
  // The two references carry the answer for the whole tree back to the caller: something needs
  // updating, and the tree does not move as one rigid piece.
  root->ComputeSelectiveFlags(selective, false, rigid);
  EXPECT_TRUE(selective);
  EXPECT_FALSE(rigid);  // the skin moves
  // Masks the comparisons to bits 4 to 7, so other flags set by default do not matter.
  constexpr std::uint16_t kAll = 0xF0;
  EXPECT_EQ(plain->flags & kAll, NiAVObject::kSelectiveRigid);
  EXPECT_EQ(skinned->flags & kAll, NiAVObject::kSelectiveUpdate |
                                       NiAVObject::kSelectiveWorldUpdate |
                                       NiAVObject::kSelectiveRigid);
  // The animated node keeps its children's answer (rigid) but tells its parent it moves.
  EXPECT_EQ(animated->flags & kAll, NiAVObject::kSelectiveUpdate |
                                        NiAVObject::kSelectiveWorldUpdate |
                                        NiAVObject::kSelectiveRigid);
  // This node has no controller of its own but gets the world update flag because its parent moves
  // it.
  EXPECT_EQ(still->flags & kAll, NiAVObject::kSelectiveUpdate |
                                     NiAVObject::kSelectiveWorldUpdate |
                                     NiAVObject::kSelectiveRigid);
  // The root must be visited to reach the moving branches, but does not move itself, and those
  // branches keep it from being rigid.
  EXPECT_EQ(root->flags & kAll, NiAVObject::kSelectiveUpdate);

  // The selective pass moves the animated branch and leaves the plain shape alone.
  root->local.translation = {1, 0, 0};
  animated->local.translation = {0, 2, 0};
  plain->local.translation = {0, 0, 3};
  root->UpdateSelective(0.0f);
  // The root's new local offset is not composed, so the animated node's world position is (0, 2,
  // 0) and not (1, 2, 0).
  EXPECT_EQ(root->world.translation, (NiPoint3{}));  // no world update of its own
  EXPECT_EQ(animated->world.translation, (NiPoint3{0, 2, 0}));
  EXPECT_EQ(still->world.translation, (NiPoint3{0, 2, 0}));
  EXPECT_EQ(plain->world.translation, (NiPoint3{}));
}

// The model bound of a skinned shape is built from the spheres of its bones and stored in the
// skeleton root's space, replacing whatever the data held.
TEST(NiUpdateTest, SkinnedModelBound) {
  NiPointer<NiNode> skeleton = NiNew<NiNode>();
  skeleton->local.translation = {100, 0, 0};
  skeleton->local.scale = 2;
  NiPointer<NiNode> bone0 = NiNew<NiNode>();
  NiPointer<NiNode> bone1 = NiNew<NiNode>();
  bone1->local.translation = {5, 0, 0};
  skeleton->AttachChild(bone0.Get());
  skeleton->AttachChild(bone1.Get());
  // The odd starting sphere makes it plain that the bound is replaced and not merged.
  NiPointer<NiTriShape> shape = MakeShape({{9, 9, 9}, 9});
  skeleton->AttachChild(shape.Get());

  NiPointer<NiSkinData> skinData = NiNew<NiSkinData>();
  skinData->bones.resize(2);
  skinData->bones[0].bound = {{0, 0, 0}, 1};
  skinData->bones[1].bound = {{0, 0, 0}, 1};
  NiPointer<NiSkinInstance> skin = NiNew<NiSkinInstance>();
  skin->skinData = skinData;
  // Bone pointers and bone data are matched by index, so both lists need the same order.
  skin->bones = {bone0.Get(), bone1.Get()};
  shape->skinInstance = skin;

  // Without a skeleton root the data's bound becomes the zero sphere.
  skeleton->UpdateDownward(0.0f, false);
  EXPECT_EQ(shape->data->modelBound, NiBoundingSphere{});

  // Bones at world x 100 and 110, radius 2 each: world sphere (105, 0, 0) r 7, back in
  // the root's space (2.5, 0, 0) r 3.5.
  skin->skeletonRoot = skeleton.Get();
  skeleton->UpdateDownward(0.0f, false);
  EXPECT_EQ(shape->data->modelBound, (NiBoundingSphere{{2.5f, 0, 0}, 3.5f}));
  // The shape has an identity local transform under the skeleton, so its world bound takes the
  // model bound back out again: 100 + 2 * 2.5 = 105 and 2 * 3.5 = 7.
  EXPECT_EQ(shape->worldBound, (NiBoundingSphere{{105, 0, 0}, 7}));
}

// Checks the extra world data that several classes derive in the same downward pass, all under a
// root with a quarter turn, an offset and a scale of 2.
TEST(NiUpdateTest, ClassWorldTransforms) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  root->local.rotation = TurnZ(static_cast<float>(M_PI / 2));
  root->local.translation = {0, 0, 10};
  root->local.scale = 2;

  NiPointer<NiLODNode> lod = NiNew<NiLODNode>();
  lod->lodCenter = {1, 0, 0};
  // Each range starts with the near and far distance and ends with the squared world values, which
  // the update fills in. For the second range they are (5 * 2) squared = 100 and (10 * 2) squared
  // = 400. Two children are attached, so the third range is not computed.
  lod->ranges = {{0, 5, 0, 0}, {5, 10, 0, 0}, {10, 20, 0, 0}};
  lod->AttachChild(NiNew<NiNode>().Get());
  lod->AttachChild(NiNew<NiNode>().Get());
  root->AttachChild(lod.Get());

  NiPointer<NiWall> wall = NiNew<NiWall>();
  wall->modelPlane = {{1, 0, 0}, 3};
  root->AttachChild(wall.Get());

  NiPointer<NiPortal> portal = NiNew<NiPortal>();
  portal->modelVertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  portal->modelBound = {{0, 0, 0}, 1};
  root->AttachChild(portal.Get());

  NiPointer<NiDirectionalLight> light = NiNew<NiDirectionalLight>();
  const std::uint32_t revision = light->revision;
  root->AttachChild(light.Get());

  root->UpdateDownward(0.0f, false);
  // The center (1, 0, 0) turns to (0, 1, 0), is scaled to (0, 2, 0) and then shifted by 10 along
  // z.
  EXPECT_NEAR(lod->worldLodCenter.x, 0.0f, 1e-6f);
  EXPECT_NEAR(lod->worldLodCenter.y, 2.0f, 1e-6f);
  EXPECT_EQ(lod->worldLodCenter.z, 10.0f);
  EXPECT_EQ(lod->ranges[1].nearSquared, 100.0f);
  EXPECT_EQ(lod->ranges[1].farSquared, 400.0f);
  EXPECT_EQ(lod->ranges[2].farSquared, 0.0f);  // beyond the child slots

  EXPECT_NEAR(wall->worldPlane.normal.y, 1.0f, 1e-6f);
  // The plane constant scales with the root, 3 * 2 = 6. The offset adds nothing because it runs
  // along z, at right angles to the normal.
  EXPECT_EQ(wall->worldPlane.constant, 6.0f);

  ASSERT_EQ(portal->worldVertices.size(), 3u);
  EXPECT_NEAR(portal->worldVertices[0].y, 2.0f, 1e-6f);
  // The y axis turns to negative x and doubles. The portal's world bound comes from its model
  // sphere, not from these vertices.
  EXPECT_NEAR(portal->worldVertices[1].x, -2.0f, 1e-6f);
  EXPECT_EQ(portal->worldBound, (NiBoundingSphere{{0, 0, 10}, 2}));

  // The light points along its own x axis, which the turn carries to y. A direction takes no
  // scale, so the value stays 1.
  EXPECT_NEAR(light->worldDirection.y, 1.0f, 1e-6f);
  EXPECT_EQ(light->revision, revision + 1);
}

// The world projection undoes the effect's own placement before applying the model projection, so
// world points map straight to texture space.
TEST(NiUpdateTest, TextureEffectProjection) {
  NiPointer<NiTextureEffect> effect = NiNew<NiTextureEffect>();
  effect->local.translation = {1, 2, 3};
  effect->local.scale = 2;
  effect->modelProjection.m[0][0] = 4;
  effect->modelProjectionTranslation = {0.5f, 0, 0};
  effect->modelClippingPlane = {{0, 1, 0}, 1};
  const std::uint32_t revision = effect->revision;
  effect->UpdateDownward(0.0f, false);
  // A world point maps to P * (W^T (x - t) / s) + p.
  const NiPoint3 x{5, 2, 3};
  const NiPoint3 mapped = effect->worldProjection * x + effect->worldProjectionTranslation;
  // The point minus the offset is (4, 0, 0), half of that is 2, and 4 * 2 + 0.5 = 8.5.
  EXPECT_EQ(mapped, (NiPoint3{8.5f, 0, 0}));
  // The constant is the scaled 1 * 2 plus the offset along the normal, 2.
  EXPECT_EQ(effect->worldClippingPlane, (NiPlane{{0, 1, 0}, 4}));
  EXPECT_EQ(effect->revision, revision + 1);

  effect->coordinateGeneration = 2;
  // No downward pass runs in between, so the call works from the world transform already stored.
  effect->UpdateProjection();
  EXPECT_EQ(effect->worldProjection.m[0][2], 0.5f);
  // This row maps y to 0.5 - 0.5 * y, so 1 goes to 0 and -1 to 1, which flips the vertical texture
  // direction. The row above takes its coordinate from z, without a flip.
  EXPECT_EQ(effect->worldProjection.m[1][1], -0.5f);
  EXPECT_EQ(effect->worldProjectionTranslation, (NiPoint3{0.5f, 0.5f, 0}));
}

}  // namespace
}  // namespace zov::ni
