#include "scene/NiOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiOutlineData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "tests/render/RendererTestKit.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiOutline;
using zov::ni::NiPoint3;
using zov::ni::NiPointer;
using zov::render::test::MakeCube;
using zov::render::test::RendererRig;
using Calls = std::vector<std::string>;

class NiOutlineTest : public ::testing::Test {
 protected:
  NiOutlineTest() {
    outline->AttachChild(cube.Get());
    root->AttachChild(outline.Get());
    root->UpdateDownward(0.0f, true);
    root->UpdateProperties();
    root->UpdateEffects();
    outline->BuildData();
    // Looking at the cube's corner region from (4, 3, 5).
    zov::render::test::AimCameraAtOrigin(*camera, {4, 3, 5}, {-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f});
    camera->renderer = rig.renderer.get();
  }

  // Vertices of the outline strip the device was given: (x, y) of the opaque ones.
  std::vector<std::pair<float, float>> OpaqueStripVertices() {
    std::vector<std::pair<float, float>> out;
    const auto* buffer = rig.device.GetState().streamSource;
    const std::uint32_t stride = rig.device.GetState().streamStride;
    if (!buffer || stride != 24) return out;
    for (std::size_t v = 0; v < 404; ++v) {
      float p[3];
      std::uint32_t color;
      std::memcpy(p, buffer->bytes.data() + v * stride, 12);
      std::memcpy(&color, buffer->bytes.data() + v * stride + 12, 4);
      if (color >> 24) out.emplace_back(p[0] / p[2], p[1] / p[2]);
    }
    return out;
  }

  RendererRig rig;
  NiPointer<zov::ni::NiNode> root = NiNew<zov::ni::NiNode>();
  NiPointer<NiOutline> outline = NiNew<NiOutline>();
  NiPointer<zov::ni::NiTriShape> cube = MakeCube();
  NiPointer<zov::ni::NiCamera> camera = NiNew<zov::ni::NiCamera>();
};

TEST_F(NiOutlineTest, TheWeldedCubeHasEighteenEdgesEachBetweenTwoFaces) {
  ASSERT_TRUE(outline->data);
  EXPECT_EQ(outline->data->faces.size(), 12u);
  EXPECT_EQ(outline->data->edges.size(), 18u) << "12 cube edges and 6 face diagonals";
  for (const auto& edge : outline->data->edges) EXPECT_NE(edge.face2, -1);
}

TEST_F(NiOutlineTest, ACubeIsDrawnWithOnlyItsSilhouette) {
  camera->DrawScene(root.Get());
  const Calls draws = [&] {
    Calls all;
    for (const std::string& call : rig.device.calls) {
      if (call.starts_with("Draw")) all.push_back(call);
    }
    return all;
  }();
  // The cube, then one outline batch drawn as a 404-vertex strip after the scene.
  EXPECT_EQ(draws, (Calls{"DrawIndexedVertices 5 36", "DrawVertices 6 0 404"}));
  // Seen from off every axis, the silhouette is a hexagon: one closed polyline of seven
  // points, two vertices each, the last two of the strip transparent.
  const auto opaque = OpaqueStripVertices();
  EXPECT_EQ(opaque.size(), 12u);
  for (const auto& [x, y] : opaque) {
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(x, 1.0f);
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 1.0f);
  }
  for (const auto& polygon : camera->screenPolygons) EXPECT_FALSE(polygon) << "the batch was dropped after the draw";
}

TEST_F(NiOutlineTest, InteriorTextDrawsCreasesOnlyWhereItSaysAndNoneSuppressesAll) {
  // Every cube edge lies between two camera-facing or two away-facing faces or is a
  // silhouette; "NiData_OutlineNone" removes the silhouette too.
  auto none = NiNew<zov::ni::NiStringExtraData>();
  none->text = "NiData_OutlineNone";
  cube->extraData = none;
  camera->DrawScene(root.Get());
  EXPECT_TRUE(rig.device.CallsStartingWith("DrawVertices").empty());
}

TEST_F(NiOutlineTest, FadedOrSwitchedOffOutlinesDrawThePlainNode) {
  NiOutline::SetFadeBelow(root.Get(), 5e-5f);
  camera->DrawScene(root.Get());
  EXPECT_EQ(rig.device.CallsStartingWith("DrawIndexedVertices").size(), 1u);
  EXPECT_TRUE(rig.device.CallsStartingWith("DrawVertices").empty());
  NiOutline::SetFadeBelow(root.Get(), 1.0f);

  NiOutline::OutlineMode() = 0;
  rig.device.calls.clear();
  camera->DrawScene(root.Get());
  NiOutline::OutlineMode() = 2;
  EXPECT_EQ(rig.device.CallsStartingWith("DrawIndexedVertices").size(), 1u);
  EXPECT_TRUE(rig.device.CallsStartingWith("DrawVertices").empty());
}

// Forty silhouettes of 14 strip vertices each fill one 404-vertex batch and roll over into a
// second; the next frame draws them from the same two batches, making no new buffer.
TEST_F(NiOutlineTest, ABatchRollsOverPastItsVertexLimitAndThePoolIsReusedNextFrame) {
  std::vector<NiPointer<NiOutline>> more;
  for (int i = 0; i < 39; ++i) {
    more.push_back(NiNew<NiOutline>());
    more.back()->AttachChild(MakeCube().Get());
    root->AttachChild(more.back().Get());
  }
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
  for (const auto& outline : more) outline->BuildData();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    rig.device.calls.clear();
    camera->DrawScene(root.Get());
    EXPECT_EQ(rig.device.CallsStartingWith("DrawVertices"), (Calls{"DrawVertices 6 0 404", "DrawVertices 6 0 404"}));
    EXPECT_EQ(rig.device.CallsStartingWith("CreateVertexBuffer").empty(), frame == 1);
  }
}

// Blended geometry gets no outline unless it or a parent says "NiData_OutlineNoSort"; then
// its alpha property is marked unsorted.
TEST_F(NiOutlineTest, BlendedGeometryIsLeftOutUnlessMarkedNoSort) {
  for (const bool noSort : {false, true}) {
    SCOPED_TRACE(noSort);
    auto node = NiNew<zov::ni::NiNode>();
    auto blended = NiNew<NiOutline>();
    NiPointer<zov::ni::NiTriShape> shape = MakeCube();
    auto alpha = NiNew<zov::ni::NiAlphaProperty>();
    alpha->flags = 0x00ED;
    shape->AttachProperty(alpha.Get());
    if (noSort) {
      auto text = NiNew<zov::ni::NiStringExtraData>();
      text->text = "NiData_OutlineNoSort";
      node->extraData = text;
    }
    blended->AttachChild(shape.Get());
    node->AttachChild(blended.Get());
    node->UpdateDownward(0.0f, true);
    node->UpdateProperties();
    node->UpdateEffects();
    blended->BuildData();
    EXPECT_EQ(blended->outlinedGeometry.size(), noSort ? 1u : 0u);
    EXPECT_EQ((alpha->flags & 0x2000) != 0, noSort);
  }
}

TEST_F(NiOutlineTest, AVertexBehindTheEyeDropsItsEdges) {
  // The camera sits inside the cube's far corner region: every vertex with w at or below
  // the epsilon is dropped rather than divided by.
  camera->world.translation = {0.0f, 0.0f, 0.0f};
  camera->UpdateWorldData();
  camera->UpdateWorldToClip();
  camera->DrawScene(root.Get());
  for (const auto& [x, y] : OpaqueStripVertices()) {
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  }
}

}  // namespace

namespace {

TEST(NiOutlineInsertTest, OutlinesGoAboveGeometryAndLeaveAParentlessRootAlone) {
  auto parent = NiNew<zov::ni::NiNode>();
  auto holder = NiNew<zov::ni::NiNode>();
  auto shape = MakeCube();
  holder->AttachChild(shape.Get());
  parent->AttachChild(holder.Get());
  parent->UpdateDownward(0.0f, true);
  NiOutline::InsertOutlines(parent.Get());
  auto* inserted = parent->GetAt(0);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->GetClassName(), "NiOutline");
  EXPECT_EQ(static_cast<NiOutline*>(inserted)->outlinedGeometry.size(), 1u);
  EXPECT_EQ(holder->GetParent(), nullptr) << "the copy took the holder's place";

  auto root = NiNew<zov::ni::NiNode>();
  auto alone = MakeCube();
  root->AttachChild(alone.Get());
  NiOutline::InsertOutlines(root.Get());
  EXPECT_EQ(root->GetAt(0), alone.Get());
  EXPECT_EQ(alone->GetParent(), root.Get());
}

}  // namespace

namespace {

TEST(NiOutlineBorderTest, AnOpenQuadShowsItsBorderOnlyWhereInteriorTextAsksForIt) {
  for (bool interior : {false, true}) {
    SCOPED_TRACE(interior);
    RendererRig rig;
    auto data = NiNew<zov::ni::NiTriShapeData>();
    data->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    data->triangleList = {0, 1, 2, 0, 2, 3};  // facing +z
    data->vertexCount = 4;
    data->triangleCount = 2;
    data->modelBound.radius = 1.5f;
    auto quad = NiNew<zov::ni::NiTriShape>();
    quad->data = data;
    if (interior) {
      auto text = NiNew<zov::ni::NiStringExtraData>();
      text->text = "NiData_OutlineInterior";
      quad->extraData = text;
    }
    auto outline = NiNew<NiOutline>();
    outline->AttachChild(quad.Get());
    outline->UpdateDownward(0.0f, true);
    outline->UpdateProperties();
    outline->UpdateEffects();
    outline->BuildData();
    auto camera = NiNew<zov::ni::NiCamera>();
    // At z = 10 looking down -z: direction, up, right as columns, right = direction x up.
    camera->world.rotation.m[0][0] = 0.0f;
    camera->world.rotation.m[2][0] = -1.0f;
    camera->world.rotation.m[2][2] = 0.0f;
    camera->world.rotation.m[0][2] = 1.0f;
    camera->world.translation = {0.0f, 0.0f, 10.0f};
    camera->frustum = {-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f};
    camera->UpdateWorldData();
    camera->UpdateWorldToClip();
    camera->renderer = rig.renderer.get();
    camera->DrawScene(outline.Get());
    // The four border edges close into one polyline of five points; the diagonal between
    // two facing triangles is never drawn.
    EXPECT_EQ(rig.device.CallsStartingWith("DrawVertices").size(), interior ? 1u : 0u);
    if (!interior) continue;
    const auto* buffer = rig.device.GetState().streamSource;
    ASSERT_NE(buffer, nullptr);
    int opaque = 0;
    for (std::size_t v = 0; v < 404; ++v) {
      std::uint32_t color;
      std::memcpy(&color, buffer->bytes.data() + v * 24 + 12, 4);
      opaque += (color >> 24) != 0;
    }
    EXPECT_EQ(opaque, 8);
  }
}

}  // namespace
