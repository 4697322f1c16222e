// Cameras and the cull traversal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scene/NiBillboardNode.h"
#include "scene/NiBSPNode.h"
#include "scene/NiCamera.h"
#include "scene/NiCullContext.h"
#include "scene/NiGeometryData.h"
#include "scene/NiPortal.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiSwitchNode.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

class CallRecorder : public test::RecordingRenderer {
 public:
  bool sorting = true;
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&,
                     const NiFrustum&, const NiViewport&) override {
    calls.push_back("SetCameraData");
  }
  void BeginFrame() override { calls.push_back("BeginFrame"); }
  void EndFrame() override { calls.push_back("EndFrame"); }
  bool BeginSorting(NiCamera*) override {
    calls.push_back("BeginSorting");
    return sorting;
  }
  void EndSorting(NiCamera*) override { calls.push_back("EndSorting"); }
  void RenderShape(NiGeometry* geometry) override { calls.push_back("RenderShape " + geometry->name); }
  void RenderParticles(NiParticles* particles) override {
    calls.push_back("RenderParticles " + particles->name);
  }
  void RenderScreenTexture(NiScreenTexture*) override { calls.push_back("RenderScreenTexture"); }
  void RenderScreenPolygon(NiScreenPolygon* polygon) override {
    calls.push_back(polygon->afterScene ? "RenderScreenPolygon after" : "RenderScreenPolygon");
  }
  std::vector<std::string> Shapes() const {
    std::vector<std::string> shapes;
    for (const std::string& call : calls) {
      if (call.rfind("RenderShape ", 0) == 0) shapes.push_back(call.substr(12));
    }
    return shapes;
  }
};

// At the origin, looking down +x with up +y and right +z; near 1, far 100, sides at 45
// degrees' half-slope 0.5.
NiPointer<NiCamera> MakeCamera(NiRenderer* renderer = nullptr) {
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  camera->SetFrustum({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f});
  camera->UpdateWorldTransform();
  camera->renderer = renderer;
  return camera;
}

NiPointer<NiTriShape> MakeShape(const char* name, const NiPoint3& center, float radius) {
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  shape->name = name;
  NiPointer<NiTriShapeData> data = NiNew<NiTriShapeData>();
  data->modelBound = {{0, 0, 0}, radius};
  shape->data = data;
  shape->local.translation = center;
  return shape;
}

TEST(NiCullingTest, SetFrustumRaisesNear) {
  struct Case {
    float nearDistance, farDistance, expected;
  };
  for (const Case& c : {Case{0.01f, 1000, 0.1f}, Case{0.5f, 10000, 1.0f}, Case{5, 100, 5}}) {
    NiPointer<NiCamera> camera = NiNew<NiCamera>();
    const NiPlane nearPlane = camera->planes[NiCamera::kNearPlane];
    camera->SetFrustum({-1, 1, 1, -1, c.nearDistance, c.farDistance});
    EXPECT_EQ(camera->frustum.nearDistance, c.expected) << c.nearDistance;
    EXPECT_EQ(camera->frustum.farDistance, c.farDistance);
    EXPECT_EQ(camera->planes[NiCamera::kNearPlane], nearPlane);  // until the next update
  }
}

TEST(NiCullingTest, WorldToScreen) {
  NiPointer<NiCamera> camera = MakeCamera();
  struct Case {
    NiPoint3 point;
    bool visible;
    float x, y;  // the outputs afterwards, starting from (7, 7)
  };
  const Case cases[] = {
      {{2, 0, 0}, true, 0.5f, 0.5f},
      {{2, 1, 0.5f}, true, 0.75f, 1.0f},
      {{2, -1, -1}, true, 0.0f, 0.0f},
      {{-1, 0, 0}, false, 7, 7},    // behind
      {{0, 5, 0}, false, 7, 7},     // on the camera plane
      {{2, 3, 0}, false, 0.0f, 3},  // outside the top: normalised values written
  };
  for (const Case& c : cases) {
    float x = 7, y = 7;
    EXPECT_EQ(camera->WorldToScreen(c.point, x, y), c.visible) << c.point.y;
    EXPECT_EQ(x, c.x) << c.point.y;
    EXPECT_EQ(y, c.y) << c.point.y;
  }
  camera->viewport = {0.5f, 1.0f, 1.0f, 0.5f};
  float x = 0, y = 0;
  EXPECT_TRUE(camera->WorldToScreen({2, 0, 0}, x, y));
  EXPECT_EQ(x, 0.75f);
  EXPECT_EQ(y, 0.75f);
}

TEST(NiCullingTest, PlaneTestsAndMasking) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);
  struct Case {
    const char* what;
    NiBoundingSphere parent;
    bool childDrawn;
  };
  // The child lies outside the near plane; it is drawn only when its parent lay wholly
  // inside that plane, so the plane was no longer tested.
  const Case cases[] = {
      {"parent touches near from inside", {{1.5f, 0, 0}, 0.5f}, true},
      {"parent crosses near", {{1.4f, 0, 0}, 0.5f}, false},
  };
  for (const Case& c : cases) {
    NiPointer<NiNode> parent = NiNew<NiNode>();
    parent->worldBound = c.parent;
    NiPointer<NiTriShape> child = MakeShape("child", {}, 0);
    child->worldBound = {{0.5f, 0, 0}, 0.4f};
    parent->AttachChild(child.Get());
    renderer.calls.clear();
    NiCullContext context(camera.Get());
    context.renderer = &renderer;
    context.Process(parent.Get());
    EXPECT_EQ(renderer.Shapes().size(), c.childDrawn ? 1u : 0u) << c.what;
    EXPECT_EQ(context.activeCount, 6);
  }

  // A sphere touching the near plane from outside is culled.
  NiPointer<NiTriShape> touching = MakeShape("touching", {}, 0);
  touching->worldBound = {{0.5f, 0, 0}, 0.5f};
  renderer.calls.clear();
  NiCullContext context(camera.Get());
  context.renderer = &renderer;
  context.Process(touching.Get());
  EXPECT_TRUE(renderer.Shapes().empty());
  EXPECT_EQ(touching->culledFrames, 1);
  touching->worldBound.center.x = 0.5001f;
  context.Process(touching.Get());
  EXPECT_EQ(renderer.Shapes().size(), 1u);
  EXPECT_EQ(touching->culledFrames, 0);

  // Inside by less than a float's last bit: 2^-25 - 1 rounds to -1 in float, which would
  // touch from outside.
  const NiPlane plane{{1, 0, 0}, 1.0f};
  NiPointer<NiTriShape> barely = MakeShape("barely", {}, 0);
  barely->worldBound = {{0x1p-25f, 0, 0}, 1.0f};
  renderer.calls.clear();
  NiCullContext onePlane(camera.Get());
  onePlane.renderer = &renderer;
  onePlane.planes = {&plane};
  onePlane.activeCount = 1;
  onePlane.Process(barely.Get());
  EXPECT_EQ(renderer.Shapes().size(), 1u);
}

TEST(NiCullingTest, CulledFrameCounts) {
  NiPointer<NiCamera> camera = MakeCamera();
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> hidden = NiNew<NiNode>();
  hidden->flags |= NiAVObject::kAppCulled;
  NiPointer<NiTriShape> below = MakeShape("below", {5, 0, 0}, 1);
  hidden->AttachChild(below.Get());
  root->AttachChild(hidden.Get());
  NiPointer<NiTriShape> behind = MakeShape("behind", {-5, 0, 0}, 1);
  root->AttachChild(behind.Get());
  NiPointer<NiTriShape> seen = MakeShape("seen", {5, 0, 0}, 1);
  seen->culledFrames = 9;
  root->AttachChild(seen.Get());
  root->UpdateDownward(0.0f, false);

  // Without a renderer the scene is still culled.
  for (int frame = 0; frame < 3; ++frame) camera->DrawScene(root.Get());
  EXPECT_EQ(hidden->culledFrames, 3);
  EXPECT_EQ(below->culledFrames, 1);  // moved on the node's first culled frame only
  EXPECT_EQ(behind->culledFrames, 3);
  EXPECT_EQ(seen->culledFrames, 0);
  EXPECT_EQ(root->culledFrames, 0);

  behind->culledFrames = 255;
  camera->DrawScene(root.Get());
  EXPECT_EQ(behind->culledFrames, 255);
}

// Below a node that lies wholly in view no plane is tested. When the camera looks away, the
// node's first culled frame counts one for everything below it; looking back, every object
// visited counts as visible again, however deep and whatever the node's kind.
TEST(NiCullingTest, AGlanceAwayAndBackCountsEverythingInViewAsVisible) {
  struct Case {
    const char* what;
    NiPointer<NiNode> (*make)();
    int framesAway;
  };
  const Case cases[] = {
      {"node", [] { return NiNew<NiNode>(); }, 1},
      {"node, the view from the eyes", [] { return NiNew<NiNode>(); }, 30},
      {"switch node", [] { return NiPointer<NiNode>(NiNew<NiSwitchNode>().Get()); }, 1},
      {"billboard", [] { return NiPointer<NiNode>(NiNew<NiBillboardNode>().Get()); }, 1},
  };
  NiMatrix3 away;  // looking down -x
  away.m[0][0] = -1;
  away.m[2][2] = -1;
  for (const Case& c : cases) {
    CallRecorder renderer;
    NiPointer<NiCamera> camera = MakeCamera(&renderer);
    NiPointer<NiNode> root = NiNew<NiNode>();
    NiPointer<NiNode> parent = c.make();
    parent->local.translation = {10, 0, 0};
    NiPointer<NiNode> middle = NiNew<NiNode>();
    NiPointer<NiTriShape> leaf = MakeShape("leaf", {0, 0, 0}, 1);
    middle->AttachChild(leaf.Get());
    parent->AttachChild(middle.Get());
    root->AttachChild(parent.Get());
    root->UpdateDownward(0.0f, false);
    const NiAVObject* const below[] = {parent.Get(), middle.Get(), leaf.Get()};

    camera->DrawScene(root.Get());
    camera->local.rotation = away;
    camera->UpdateWorldTransform();
    for (int frame = 0; frame < c.framesAway; ++frame) camera->DrawScene(root.Get());
    EXPECT_EQ(root->culledFrames, c.framesAway) << c.what;
    EXPECT_EQ(parent->culledFrames, 1) << c.what;
    EXPECT_EQ(leaf->culledFrames, 1) << c.what;

    camera->local.rotation = NiMatrix3::Identity();
    camera->UpdateWorldTransform();
    for (int frame = 0; frame < 2; ++frame) {
      renderer.calls.clear();
      camera->DrawScene(root.Get());
      EXPECT_EQ(renderer.Shapes(), std::vector<std::string>{"leaf"}) << c.what;
      EXPECT_EQ(root->culledFrames, 0) << c.what;
      for (const NiAVObject* object : below) EXPECT_EQ(object->culledFrames, 0) << c.what << " frame " << frame;
    }
  }
}

TEST(NiCullingTest, DrawSceneOrder) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);
  NiPointer<NiNode> root = NiNew<NiNode>();
  root->AttachChild(MakeShape("front", {5, 0, 0}, 1).Get());
  root->AttachChild(MakeShape("back", {-5, 0, 0}, 1).Get());
  root->UpdateDownward(0.0f, false);

  const NiPoint3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  NiPointer<NiScreenPolygon> plain = NiNew<NiScreenPolygon>(3, corners, nullptr, nullptr);
  NiPointer<NiScreenPolygon> after = NiNew<NiScreenPolygon>(3, corners, nullptr, nullptr);
  after->strip = 1;
  after->afterScene = 1;
  camera->AddScreenPolygon(plain.Get());
  camera->AddScreenPolygon(after.Get());
  camera->AddScreenTexture(NiNew<NiScreenTexture>(NiNew<NiSourceTexture>().Get()).Get());

  camera->DrawScene(root.Get());
  const std::vector<std::string> expected = {
      "SetCameraData",       "BeginFrame",          "BeginSorting",
      "RenderShape front",   "EndSorting",          "RenderScreenPolygon after",
      "RenderScreenTexture", "RenderScreenPolygon", "EndFrame"};
  EXPECT_EQ(renderer.calls, expected);
  EXPECT_EQ(camera->screenPolygons[1], nullptr);  // drawn once, then dropped
  EXPECT_EQ(after->GetRefCount(), 1u);

  // No sorting, and a scene without a bound is not culled at all.
  renderer.calls.clear();
  renderer.sorting = false;
  NiPointer<NiNode> empty = NiNew<NiNode>();
  empty->flags = 0;
  camera->DrawScene(empty.Get());
  const std::vector<std::string> bare = {"SetCameraData", "BeginFrame", "RenderScreenTexture",
                                         "RenderScreenPolygon", "EndFrame"};
  EXPECT_EQ(renderer.calls, bare);
}

// Two rooms split at x = 5. A portal from A leads into B, and one from B back into A.
struct TwoRooms {
  NiPointer<NiRoomGroup> group = NiNew<NiRoomGroup>();
  NiPointer<NiRoom> a = NiNew<NiRoom>();
  NiPointer<NiRoom> b = NiNew<NiRoom>();
  NiPointer<NiPortal> intoB = NiNew<NiPortal>();
  NiPointer<NiPortal> intoA = NiNew<NiPortal>();

  static NiPointer<NiWall> Wall(const NiPoint3& normal, float constant) {
    NiPointer<NiWall> wall = NiNew<NiWall>();
    wall->modelPlane = {normal, constant};
    return wall;
  }
  // Wound so that the edge planes face inward seen from smaller x, or, facing back, from
  // larger x.
  static void Square(NiPortal* portal, float x, float half, bool facingBack) {
    portal->modelVertices = {{x, -half, -half}, {x, -half, half}, {x, half, half}, {x, half, -half}};
    if (facingBack) std::swap(portal->modelVertices[1], portal->modelVertices[3]);
    portal->modelBound = NiBoundingSphere::ComputeFromPoints(portal->modelVertices);
    portal->flags |= NiPortal::kEnabled;
  }

  // The portal back into A lies over the portal into B, and so opens the same view from
  // A, unless it faces back.
  explicit TwoRooms(bool returnFacesBack) {
    Square(intoB.Get(), 5, 1, false);
    intoB->adjoiner = b.Get();
    if (returnFacesBack) {
      Square(intoA.Get(), 6, 3, true);
    } else {
      Square(intoA.Get(), 5, 1, false);
    }
    intoA->adjoiner = a.Get();
    a->walls.emplace_back(Wall({-1, 0, 0}, -5));  // x <= 5
    a->walls.emplace_back(Wall({1, 0, 0}, -20));  // x >= -20
    b->walls.emplace_back(Wall({1, 0, 0}, 5));    // x >= 5
    a->outPortals.emplace_back(intoB.Get());
    a->inPortals.emplace_back(intoA.Get());
    b->outPortals.emplace_back(intoA.Get());
    b->inPortals.emplace_back(intoB.Get());
    a->fixtures.emplace_back(MakeShape("in A", {3, 0, 0}, 0.5f).Get());
    b->fixtures.emplace_back(MakeShape("in B ahead", {10, 0, 0}, 0.5f).Get());
    b->fixtures.emplace_back(MakeShape("in B beside the portal", {10, -4, 0}, 0.5f).Get());
    a->RebuildChildren();
    b->RebuildChildren();
    group->rooms = {a, b};
    group->AttachChild(a.Get());
    group->AttachChild(b.Get());
    group->UpdateDownward(0.0f, false);
  }
};

TEST(NiCullingTest, RoomsAndPortals) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);
  TwoRooms rooms(false);
  camera->DrawScene(rooms.group.Get());
  // A's out-portal comes first among its children. The portal back into A is not crossed
  // again, and B shows only through its portal.
  EXPECT_EQ(renderer.Shapes(), (std::vector<std::string>{"in B ahead", "in A"}));
  EXPECT_EQ(rooms.group->lastRoom.Get(), rooms.a.Get());
  EXPECT_EQ(rooms.intoB->flags & (NiPortal::kEnabled | NiPortal::kTraversing), NiPortal::kEnabled);
  EXPECT_TRUE(rooms.intoA->flags & NiPortal::kEnabled);

  // Standing in B, A is seen through the portal back; the last room follows the camera.
  TwoRooms back(true);
  back.group->lastRoom = back.a;
  renderer.calls.clear();
  camera->local.translation = {12, 0, 0};
  NiMatrix3 turn;  // looking down -x
  turn.m[0][0] = -1;
  turn.m[2][2] = -1;
  camera->local.rotation = turn;
  camera->UpdateWorldTransform();
  camera->DrawScene(back.group.Get());
  EXPECT_EQ(back.group->lastRoom.Get(), back.b.Get());
  EXPECT_EQ(renderer.Shapes(), (std::vector<std::string>{"in A", "in B ahead"}));

  // Outside every room with no last room, nothing of the rooms is drawn.
  TwoRooms fresh(true);
  renderer.calls.clear();
  camera->local.translation = {-30, 0, 0};
  camera->local.rotation = NiMatrix3::Identity();
  camera->UpdateWorldTransform();
  camera->DrawScene(fresh.group.Get());
  EXPECT_TRUE(renderer.Shapes().empty());
  EXPECT_EQ(fresh.group->lastRoom, nullptr);
}

TEST(NiCullingTest, APortalIsNotEnteredWhileItIsBeingCrossed) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);
  NiPointer<NiRoom> room = NiNew<NiRoom>();
  NiPointer<NiPortal> mirror = NiNew<NiPortal>();
  TwoRooms::Square(mirror.Get(), 5, 1, false);
  mirror->adjoiner = room.Get();
  room->outPortals.emplace_back(mirror.Get());
  room->fixtures.emplace_back(MakeShape("inside", {3, 0, 0}, 0.5f).Get());
  room->RebuildChildren();
  room->UpdateDownward(0.0f, false);
  camera->DrawScene(room.Get());
  EXPECT_EQ(renderer.Shapes(), (std::vector<std::string>{"inside", "inside"}));
  EXPECT_FALSE(mirror->flags & NiPortal::kTraversing);
}

// Records how many planes the context held when it was visited.
class PlaneCountProbe : public NiNode {
 public:
  void OnVisible(NiCullContext& context) override {
    planeCounts.push_back(context.planes.size());
    NiNode::OnVisible(context);
  }
  std::vector<std::size_t> planeCounts;

 protected:
  ~PlaneCountProbe() override = default;
};

TEST(NiCullingTest, PortalPlanesStopAtTheMaskWidth) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiPortal> portal = NiNew<NiPortal>();
  constexpr int kVertices = 200;
  for (int i = 0; i < kVertices; ++i) {
    const float angle = -6.2831853f * static_cast<float>(i) / kVertices;
    portal->modelVertices.push_back({5, std::cos(angle), std::sin(angle)});
  }
  portal->modelBound = NiBoundingSphere::ComputeFromPoints(portal->modelVertices);
  portal->flags |= NiPortal::kEnabled;
  NiPointer<PlaneCountProbe> beyond = NiNew<PlaneCountProbe>();
  beyond->AttachChild(MakeShape("beyond", {10, 0, 0}, 0.5f).Get());
  beyond->UpdateDownward(0.0f, false);
  portal->adjoiner = beyond.Get();
  root->AttachChild(portal.Get());
  root->UpdateDownward(0.0f, false);

  NiCullContext context(camera.Get());
  context.renderer = &renderer;
  context.Process(root.Get());
  EXPECT_EQ(beyond->planeCounts, std::vector<std::size_t>{NiCullContext::kMaxPlanes});
  EXPECT_EQ(renderer.Shapes(), std::vector<std::string>{"beyond"});
  EXPECT_EQ(context.planes.size(), 6u);
  EXPECT_EQ(context.activeCount, 6);
  EXPECT_EQ(portal->edgePlanes.size(), static_cast<std::size_t>(kVertices));
}

TEST(NiCullingTest, SwitchingNodeVisits) {
  CallRecorder renderer;
  NiPointer<NiCamera> camera = MakeCamera(&renderer);

  // LOD: a distance exactly at a range's far end falls outside that range.
  NiPointer<NiLODNode> lod = NiNew<NiLODNode>();
  lod->lodCenter = {10, 0, 0};
  lod->ranges = {{0, 10, 0, 0}, {10, 20, 0, 0}};
  lod->flags |= NiSwitchNode::kSwitchingActive;
  lod->AttachChild(MakeShape("near", {10, 0, 0}, 1).Get());
  lod->AttachChild(MakeShape("far", {10, 0, 0}, 1).Get());
  lod->UpdateDownward(0.0f, false);
  NiCullContext context(camera.Get());
  context.renderer = &renderer;
  context.Process(lod.Get());
  EXPECT_EQ(lod->childIndex, 1);
  EXPECT_FALSE(lod->flags & NiSwitchNode::kSwitchingActive);
  EXPECT_EQ(renderer.Shapes(), std::vector<std::string>{"far"});
  camera->lodAdjust = 2.1f;  // 21 units away in effect: no range
  context.Process(lod.Get());
  EXPECT_EQ(lod->childIndex, -1);

  // Time-driven choice, with and without ping-pong. A damaged file's period too short for a
  // frame rate gives the last frame (an infinite frame) or the first (none).
  struct Case {
    bool pingPong;
    float time;
    std::int32_t chosen;
    float period = 2.0f;
  };
  for (const Case& c : {Case{false, 1.5f, 3}, Case{true, 1.5f, 2}, Case{false, -0.5f, 3},
                        Case{false, 0.49f, 0}, Case{true, 1.0f, 3}, Case{false, 1.4e-45f, 3, 2.8e-45f},
                        Case{false, 1.0f, 0, 1.4e-45f}, Case{true, 1.0f, 0, 1.4e-45f}}) {
    NiPointer<NiFltAnimationNode> flip = NiNew<NiFltAnimationNode>();
    flip->period = c.period;
    if (c.pingPong) flip->flags |= NiFltAnimationNode::kPingPong;
    for (int i = 0; i < 4; ++i) flip->AttachChild(MakeShape("frame", {10, 0, 0}, 1).Get());
    flip->UpdateDownward(c.time, false);
    context.Process(flip.Get());
    EXPECT_EQ(flip->childIndex, c.chosen) << c.pingPong << " " << c.time << " " << c.period;
  }

  // A child chosen after the last update is brought up to date before it is tested.
  NiPointer<NiSwitchNode> node = NiNew<NiSwitchNode>();
  node->flags |= NiSwitchNode::kSwitchingActive;
  node->local.translation = {10, 0, 0};
  node->AttachChild(MakeShape("first", {0, 0, 0}, 1).Get());
  node->AttachChild(MakeShape("second", {0, 2, 0}, 1).Get());
  node->UpdateDownward(0.0f, false);
  node->childIndex = 1;
  renderer.calls.clear();
  context.Process(node.Get());
  EXPECT_EQ(node->GetAt(1)->world.translation, (NiPoint3{10, 2, 0}));
  EXPECT_EQ(node->childRevisions[1], node->updateRevision);
  EXPECT_EQ(renderer.Shapes(), std::vector<std::string>{"second"});
}

TEST(NiCullingTest, BillboardsFaceTheCamera) {
  NiPointer<NiCamera> camera = MakeCamera();
  struct Case {
    std::uint16_t mode;
    NiPoint3 column2;  // where the billboard's local z axis points afterwards
  };
  for (const Case& c : {Case{0, {-1, 0, 0}}, Case{1, {-1, 0, 0}}, Case{2, {-1, 0, 0}},
                        Case{5, {0, 0, 1}}}) {
    NiPointer<NiBillboardNode> board = NiNew<NiBillboardNode>();
    board->flags = static_cast<std::uint16_t>(board->flags | c.mode << 10);
    board->local.translation = {10, 0, 0};
    NiPointer<NiTriShape> child = MakeShape("card", {0, 0, 1}, 1);
    board->AttachChild(child.Get());
    board->UpdateDownward(0.0f, false);
    board->FaceCamera(*camera);
    const NiPoint3 z = board->world.rotation.GetColumn(2);
    EXPECT_NEAR(z.x, c.column2.x, 1e-6f) << c.mode;
    EXPECT_NEAR(z.y, c.column2.y, 1e-6f) << c.mode;
    EXPECT_NEAR(z.z, c.column2.z, 1e-6f) << c.mode;
    // The child follows the new orientation.
    EXPECT_NEAR(child->world.translation.x, 10 + c.column2.x, 1e-6f) << c.mode;
    EXPECT_NEAR(child->world.translation.z, c.column2.z, 1e-6f) << c.mode;
  }
  // Mode 2 takes the camera's orientation: x along its right, y along its up.
  NiPointer<NiBillboardNode> board = NiNew<NiBillboardNode>();
  board->flags = static_cast<std::uint16_t>(board->flags | 2 << 10);
  board->FaceCamera(*camera);
  EXPECT_EQ(board->world.rotation.GetColumn(0), camera->worldRight);
  EXPECT_EQ(board->world.rotation.GetColumn(1), camera->worldUp);
}

}  // namespace
}  // namespace zov::ni
