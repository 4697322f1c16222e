/*
 * Drives an Xbox renderer with small hand-built scene objects and checks what reaches a recording
 * device, which logs calls as text lines and keeps buffer contents as readable bytes. A typical
 * test sets the camera, begins a frame, renders, and then compares the log of draws or copies
 * floats and indices out of the buffers. Each geometry's rendererData links the two sides: it
 * leads to the chip, a range inside a vertex buffer, and to the index buffer. Many tests clear the
 * log after their setup, so the expected calls belong to the step being tested. Precached geometry
 * is written at a frame start, which is why several tests begin a frame before they read bytes.
 */
#include "render/nixbox/NiXBoxRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "render/nixbox/NiGeometryBufferData.h"
#include "render/nixbox/NiXBoxGeometryGroup.h"
#include "render/nixbox/NiXBoxRenderState.h"
#include "render/nixbox/NiXBoxStaticGroup.h"
#include "scene/NiAnimationData.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiStream.h"
#include "scene/NiUVController.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/NifSampleScene.h"
#include "tests/render/RendererTestKit.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiPointer;
using zov::render::nixbox::NiGeometryBufferData;
using zov::render::nixbox::NiXBoxGeometryGroup;
using zov::render::nixbox::NiXBoxRenderer;
using zov::render::nixbox::NiXBoxStaticGroup;
using zov::render::test::MakeShape;
using zov::render::test::MakeTexturing;
using zov::render::test::RecordingDevice;
using zov::render::test::RendererRig;
using Calls = std::vector<std::string>;

// Position of the alpha property in a property state's properties array. The sorter test stores
// its blend flags there directly instead of attaching a property and updating the shape.
constexpr std::uint32_t kAlphaSlot = 0;
// Position of the texturing property in the same array, used by the fog test to give a shape
// several texture maps.
constexpr std::uint32_t kTexturingSlot = 8;

// Googletest builds a new fixture for each test, so the device log, the frame counter and the
// renderer's groups start afresh and no test sees another's calls.
class NiXBoxRendererTest : public ::testing::Test {
 protected:
  NiXBoxRenderer& R() { return *rig.renderer; }
  // Indexed draws come first and unindexed ones after them, whatever order they were made in. A
  // test that mixes the two kinds can therefore check the order within a kind, but not between
  // kinds.
  Calls Draws() const {
    Calls draws = rig.device.CallsStartingWith("DrawIndexedVertices");
    for (const std::string& call : rig.device.CallsStartingWith("DrawVertices")) draws.push_back(call);
    return draws;
  }
  // Opens a frame with the camera at the origin, looking along +z with +y up and +x right. The
  // camera is set before BeginFrame, and the caller has to end the frame itself where the test
  // goes on to another one.
  void Frame() {
    R().SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, frustum, {});
    R().BeginFrame();
  }

  RendererRig rig;
  // Half extents 0.5 by 0.375 give a 4:3 view. Near 1 and far 1000 are the depths the screen
  // polygon test computes its expected values from.
  zov::ni::NiFrustum frustum{-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 1000.0f};
};

// The strides add up from 12 bytes of position, 12 of normal, 4 of colour and 8 per texture
// coordinate set. The first case is 12 + 12 + 4 + 2 x 8 = 44. With no sets the layout still holds
// one, 12 + 8 = 20, and six sets are held to four, 12 + 4 x 8 = 44. The set count also shows in
// bits 8 and up of the format: 2, 1 and 4.
TEST_F(NiXBoxRendererTest, VertexLayoutFollowsTheData) {
  struct Case {
    bool normals, colors;
    std::uint16_t sets;
    std::uint32_t format, stride;
  };
  for (const Case& c : {Case{true, true, 2, 0x252, 44}, Case{false, false, 0, 0x102, 20},
                        Case{false, false, 6, 0x402, 44}}) {
    auto data = NiNew<zov::ni::NiTriShapeData>();
    data->vertexCount = 3;
    data->vertices.resize(3);
    if (c.normals) data->normals.resize(3);
    if (c.colors) data->colors.resize(3);
    data->textureSetCount = c.sets;
    const auto layout = NiXBoxGeometryGroup::ComputeVertexFormat(*data);
    EXPECT_EQ(layout.format, c.format);
    EXPECT_EQ(layout.stride, c.stride);
  }
}

// Vertex colours go to the device as rint(c x 255) per channel, unclamped, so a channel
// past 1 spills into the next one's bits. A channel no int holds (a damaged file's NaN or
// huge colour) is held: NaN as 0, the rest at the int range's ends.
TEST_F(NiXBoxRendererTest, VertexColoursPackUnclampedAndHoldWhatNoIntHolds) {
  struct Case {
    float blue;
    std::uint32_t packed;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Worked values: 0.5 x 255 = 127.5 rounds to the even 128. 1.2 x 255 = 306 is 0x132, so one bit
  // lands in green. -1/255 gives -1, whose bits fill all four channels.
  const Case cases[] = {{0.5f, 128u},
                        {1.2f, 306u},
                        {-1.0f / 255.0f, 0xFFFFFFFFu},
                        {std::numeric_limits<float>::quiet_NaN(), 0u},
                        {1e10f, 0x7FFFFFFFu},
                        {-1e10f, 0x80000000u},
                        {inf, 0x7FFFFFFFu}};
  auto* group = static_cast<NiXBoxStaticGroup*>(R().CreateGeometryGroup(0));
  // Three triangles bring nine vertices, enough for the seven cases, one case to a vertex.
  NiPointer<zov::ni::NiTriShape> shape = MakeShape(3, 5.0f, 0);
  zov::ni::NiGeometryData& data = *shape->data;
  // The other channels are zero, so the packed word read back is blue's contribution alone.
  data.colors.assign(data.vertexCount, {0.0f, 0.0f, 0.0f, 0.0f});
  for (std::size_t i = 0; i < std::size(cases); ++i) data.colors[i].b = cases[i].blue;
  // The data is first tied to the group, then precached, and BeginFrame writes the bytes. Reading
  // the chip before that frame start would not show the packed colours.
  R().CreateGeometryData(group, shape->data.Get());
  R().PrecacheGeometry(shape.Get(), true);
  R().BeginFrame();
  const auto* renderData = static_cast<NiGeometryBufferData*>(data.rendererData.get());
  ASSERT_TRUE(renderData && renderData->chip);
  const auto layout = NiXBoxGeometryGroup::ComputeVertexFormat(data);
  ASSERT_EQ(layout.stride, 24u) << "position, colour, one coordinate pair";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::uint32_t packed = 0;
    // The colour follows the 12 bytes of position in each 24-byte vertex, and the chip's own
    // offset has to be added because the buffer may be shared.
    std::memcpy(&packed, renderData->chip->buffer->bytes.data() + renderData->chip->offset + i * 24 + 12, 4);
    EXPECT_EQ(packed, cases[i].packed) << "blue " << cases[i].blue;
  }
  // Dropping the renderer data gives the chip back to the group's block, so it comes before the
  // group itself is released.
  data.rendererData.reset();
  R().ReleaseGeometryGroup(group);
}

TEST_F(NiXBoxRendererTest, StaticChipsShareBlocksAndAreWrittenWithOneLockPerBlock) {
  auto* group = static_cast<NiXBoxStaticGroup*>(R().CreateGeometryGroup(0));
  // 20-byte vertices: 30000, 30000 and 10000 bytes.
  std::vector<NiPointer<zov::ni::NiTriShape>> shapes;
  // A block holds 65536 bytes. Two chips of 30000 bring its used end to 60000 and leave 5536, too
  // little for the third chip's 10000, which therefore opens a second block.
  for (std::uint16_t triangles : {500, 500, 166}) {
    shapes.push_back(MakeShape(triangles, 5.0f, 1));
    // 166 triangles bring 498 vertices. Two more make the chip exactly 500 x 20 = 10000 bytes.
    if (triangles == 166) {
      auto& data = *shapes.back()->data;
      data.vertexCount = 500;
      data.vertices.resize(500, {1.0f, 2.0f, 3.0f});
      data.textureCoords.resize(500);
    }
    R().CreateGeometryData(group, shapes.back()->data.Get());
    R().PrecacheGeometry(shapes.back().Get(), true);
  }
  ASSERT_EQ(group->GetBlocks().size(), 2u);
  EXPECT_EQ(group->GetBlocks()[0]->usedEnd, 60000u);
  EXPECT_EQ(group->GetBlocks()[0]->tailFree, 5536u);
  EXPECT_EQ(group->GetBlocks()[1]->usedEnd, 10000u);

  // Locks made while precaching are dropped from the log, so the count below covers the frame
  // start alone.
  rig.device.calls.clear();
  R().BeginFrame();
  EXPECT_EQ(rig.device.CallsStartingWith("LockBuffer").size(), 2u + 3u) << "two blocks, three index buffers";
  auto* second = static_cast<NiGeometryBufferData*>(shapes[1]->data->rendererData.get());
  // The second chip starts at byte 30000 of the block, and 30000 / 20 = 1500 vertices lie before
  // it. Its indices can stay relative to its own first vertex.
  EXPECT_EQ(second->baseVertexIndex, 1500u);
  float position[3];
  // Vertex 4 of the second chip, at 20 bytes a vertex, read through the block's shared buffer to
  // show that the single lock wrote each chip at its own offset.
  std::memcpy(position, second->chip->buffer->bytes.data() + 30000 + 20 * 4, 12);
  EXPECT_EQ(position[0], shapes[1]->data->vertices[4].x);

  // A chip before the used end leaves a hole that is not reused; the block goes once it
  // is empty.
  shapes[0]->data->rendererData.reset();
  EXPECT_EQ(group->GetBlocks()[0]->usedEnd, 60000u);
  // Unheld bytes count the hole as well as the tail: 30000 + 5536 = 35536. The used end stays at
  // 60000 because the second chip still ends there.
  EXPECT_EQ(group->GetBlocks()[0]->unheld, 35536u);
  shapes[1]->data->rendererData.reset();
  ASSERT_EQ(group->GetBlocks().size(), 1u) << "the emptied block is released";
  // Block 0 is now the former second block, so the list closes up when an emptied block leaves it
  // and indices into it do not stay valid.
  EXPECT_EQ(group->GetBlocks()[0]->usedEnd, 10000u);
  shapes[2]->data->rendererData.reset();
  R().ReleaseGeometryGroup(group);
}

// The used end has to be the furthest end among the chips still held, not the end of whichever
// chip sits in a neighbouring slot. Slots are reused, so slot order and offset order drift apart.
// Here 30 vertices of 20 bytes make 600-byte chips: A at 0, B at 600, C at 1200, D at 1800. With D
// gone the end must fall to 1800, where C stops. A lower end would place E over a chip that is
// still in use.
TEST_F(NiXBoxRendererTest, AFreedChipAtTheUsedEndLeavesLaterSlotsChipsBelowIt) {
  auto* group = static_cast<NiXBoxStaticGroup*>(R().CreateGeometryGroup(0));
  std::vector<NiPointer<zov::ni::NiTriShape>> shapes;
  // Adds one precached shape and returns its chip. The shapes vector keeps the shape alive, and
  // the chip pointer is good until that shape's renderer data is reset.
  auto add = [&] {
    shapes.push_back(MakeShape(10, 5.0f, 1));
    R().CreateGeometryData(group, shapes.back()->data.Get());
    R().PrecacheGeometry(shapes.back().Get(), true);
    return static_cast<NiGeometryBufferData*>(shapes.back()->data->rendererData.get())->chip;
  };
  const auto* a = add();
  const auto* b = add();
  const auto* c = add();
  const std::uint32_t size = a->size;
  ASSERT_EQ(c->offset, 2 * size);
  shapes[0]->data->rendererData.reset();  // A: slot 0 empties, the hole stays
  const auto* d = add();                  // D: slot 0, carved past C
  ASSERT_EQ(d->offset, 3 * size);
  shapes[3]->data->rendererData.reset();
  EXPECT_EQ(group->GetBlocks()[0]->usedEnd, 3 * size) << "C in slot 2 still ends there";
  const auto* e = add();
  EXPECT_EQ(e->offset, 3 * size) << "not on B at " << b->offset;
  // Shapes 0 and 3 have already given their chips back, and resetting an empty pointer does
  // nothing, so the loop can run over all of them.
  for (auto& shape : shapes) shape->data->rendererData.reset();
  R().ReleaseGeometryGroup(group);
}

// The logged numbers are the primitive type, 5 for a triangle list and 6 for a strip, and then a
// count. The list of 12 triangles draws 36 indices in one call. The indexed strips draw 5 and then
// 4 indices, and the bare one draws its 12 vertices from vertex 0.
TEST_F(NiXBoxRendererTest, ListsDrawInOneCallAndStripsOnePerStrip) {
  auto list = MakeShape(12);
  auto stripsData = NiNew<zov::ni::NiTriStripsData>();
  stripsData->vertexCount = 6;
  stripsData->vertices.resize(6);
  // A strip of n indices makes n - 2 triangles, so lengths 5 and 4 give 3 + 2 = 5. The bare strip
  // below follows the same rule with 12 - 2 = 10.
  stripsData->triangleCount = 5;
  stripsData->stripLengths = {5, 4};
  stripsData->stripIndices = {0, 1, 2, 3, 4, 1, 2, 3, 5};
  auto strips = NiNew<zov::ni::NiTriStrips>();
  strips->data = stripsData;
  strips->propertyState = NiNew<zov::ni::NiPropertyState>();
  auto bare = NiNew<zov::ni::NiTriStripsData>();  // no indices: drawn from the vertices
  bare->vertexCount = 12;
  bare->vertices.resize(12);
  bare->triangleCount = 10;
  auto unindexed = NiNew<zov::ni::NiTriStrips>();
  unindexed->data = bare;
  unindexed->propertyState = NiNew<zov::ni::NiPropertyState>();

  Frame();
  rig.device.calls.clear();
  R().RenderShape(list.Get());
  R().RenderShape(strips.Get());
  R().RenderShape(unindexed.Get());
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 36", "DrawIndexedVertices 6 5", "DrawIndexedVertices 6 4",
                            "DrawVertices 6 0 12"}));
  auto* stripData = static_cast<NiGeometryBufferData*>(stripsData->rendererData.get());
  // Both strips' indices sit in one run of 5 + 4 = 9, and each draw takes its own part of it.
  EXPECT_EQ(stripData->indexCount, 9u);
}

// Records the fog enable state at every draw.
class FogProbe : public RecordingDevice {
 public:
  // The state is read before the call is passed on, so it is the value in force for this draw. The
  // base class still logs the draw.
  void DrawIndexedVertices(std::uint32_t type, std::uint32_t count, const std::uint16_t* indices) override {
    fogAtDraw.push_back(GetState().renderStates[92]);
    RecordingDevice::DrawIndexedVertices(type, count, indices);
  }
  std::vector<std::uint32_t> fogAtDraw;
};

// The three texture maps make the shape draw in three passes. Fog must be on for the first and off
// for the other two, and the state left behind after the shape must be the one with fog on again.
TEST(NiXBoxRendererFogTest, FogLightsOnlyTheFirstPassAndComesBackAfterTheDraw) {
  // The fixture's rig is not used here because the renderer needs the probe as its device, so the
  // test does the loading and the back buffer setup itself before it builds the renderer.
  zov::render::test::LoadRenderXbe();
  FogProbe device;
  device.SetBackBufferSize(640, 480);
  NiXBoxRenderer renderer(&device);
  auto shape = MakeShape(1);
  shape->propertyState->properties[kTexturingSlot] = MakeTexturing({0, 6, 7});
  auto fog = NiNew<zov::ni::NiFogProperty>();
  fog->flags = 2;
  shape->propertyState->properties[2] = fog;
  renderer.SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {}, {});
  renderer.BeginFrame();
  renderer.RenderShape(shape.Get());
  // Read after the draw, so comparing it with the first recorded value also checks that the last
  // two passes did not leave fog off.
  const std::uint32_t fogOn = device.GetState().renderStates[92];
  ASSERT_NE(fogOn, 0u);
  EXPECT_EQ(device.fogAtDraw, (std::vector<std::uint32_t>{fogOn, 0, 0}));
}

// Blended shapes are held back until EndSorting, while others are drawn as they come. Bit 0 of the
// alpha flags turns blending on and bit 13 (0x2000) asks for no sorting. 0x00ED is therefore
// blended and sorted, 0x20ED blended but kept in submission order, and 0x20EC drawn at once.
TEST_F(NiXBoxRendererTest, TheSorterDrawsUnsortedFirstThenFarToNearInQSortOrder) {
  // Triangle counts name the shapes in the draw log.
  auto blend = [](zov::ni::NiTriShape& shape, std::uint16_t flags) {
    auto alpha = NiNew<zov::ni::NiAlphaProperty>();
    alpha->flags = flags;
    shape.propertyState->properties[kAlphaSlot] = alpha;
  };
  auto a = MakeShape(1), b = MakeShape(2), c = MakeShape(3);  // equal keys
  auto big = MakeShape(4);
  // This shape gets its own bound, so its key differs from the one a, b and c share. It is
  // expected ahead of them, as 12 indices before 3, 9 and 6.
  big->worldBound.radius = 150.0f;
  big->worldBound.center = {0, 0, 1};
  auto first = MakeShape(5), second = MakeShape(6);
  auto opaque = MakeShape(7);
  for (auto* s : {a.Get(), b.Get(), c.Get(), big.Get()}) blend(*s, 0x00ED);
  blend(*first, 0x20ED);
  blend(*second, 0x20ED);
  blend(*opaque, 0x20EC);  // blending off: drawn at once, whatever bit 13 says

  auto camera = NiNew<zov::ni::NiCamera>();
  Frame();
  ASSERT_TRUE(R().BeginSorting(camera.Get()));
  // The unsorted shapes are mixed in among the sorted ones, so the expected order cannot come from
  // submission order alone. The opaque shape goes in last, yet its 7 x 3 = 21 indices are the one
  // draw logged before EndSorting.
  for (auto* s : {a.Get(), b.Get(), big.Get(), first.Get(), c.Get(), second.Get(), opaque.Get()}) R().RenderShape(s);
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 21"}));
  rig.device.calls.clear();
  R().EndSorting(camera.Get());
  // a, b, c with equal keys come out of QSort as b, c, a and are drawn last to first.
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 15", "DrawIndexedVertices 5 18", "DrawIndexedVertices 5 12",
                            "DrawIndexedVertices 5 3", "DrawIndexedVertices 5 9", "DrawIndexedVertices 5 6"}));
  // The second call runs while the first sort is still open and has to be refused. The next check
  // then finds that the renderer no longer holds a sorter.
  EXPECT_FALSE(R().BeginSorting(camera.Get()) && R().BeginSorting(camera.Get()));
  EXPECT_EQ(R().GetSorter(), nullptr) << "a sorter that refuses to start is dropped";
}

// Deforming a skin is done once in a frame and the result reused by later draws of the same
// geometry. The bone is moved between two draws of one frame to tell reuse from recomputation, and
// then drawn in the next frame, where the move must show.
TEST_F(NiXBoxRendererTest, ASkinnedGeometryIsDeformedOncePerFrame) {
  auto root = NiNew<zov::ni::NiNode>();
  auto bone = NiNew<zov::ni::NiNode>();
  auto skinData = NiNew<zov::ni::NiSkinData>();
  skinData->bones.resize(3);  // more bones than the instance binds
  for (auto& record : skinData->bones) {
    record.weightCount = 3;
    // Each entry is a vertex index and a weight. The one bound bone carries all three vertices at
    // full weight, so its translation moves the whole triangle. The two extra records must be left
    // out, or their weights would add to the result.
    record.weights = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
  }
  auto skin = NiNew<zov::ni::NiSkinInstance>();
  skin->skinData = skinData;
  skin->skeletonRoot = root.Get();
  skin->bones = {bone.Get()};
  auto shape = MakeShape(1);
  shape->skinInstance = skin;
  bone->world.translation = {10.0f, 0.0f, 0.0f};

  Frame();
  R().RenderShape(shape.Get());
  // Had the second draw deformed again, x would be 20 past the source vertex instead of 10.
  bone->world.translation = {20.0f, 0.0f, 0.0f};
  R().RenderShape(shape.Get());
  auto* renderData = static_cast<NiGeometryBufferData*>(shape->data->rendererData.get());
  float x = 0;
  std::memcpy(&x, renderData->chip->buffer->bytes.data(), 4);
  EXPECT_FLOAT_EQ(x, shape->data->vertices[0].x + 10.0f) << "the second draw kept the first deformation";
  // Ending and displaying the frame before opening the next is what lets the following draw deform
  // again.
  R().EndFrame();
  R().DisplayFrame();
  Frame();
  R().RenderShape(shape.Get());
  std::memcpy(&x, renderData->chip->buffer->bytes.data(), 4);
  // The offset is 20 and not 10 + 20 = 30, so each deformation starts from the source vertices and
  // not from the previous result.
  EXPECT_FLOAT_EQ(x, shape->data->vertices[0].x + 20.0f);
}

// The scroll must be kept per clone although the clones come from one shape. If they shared
// changed texture coordinates or renderer data, both would show the same U at time 2.
TEST_F(NiXBoxRendererTest, ClonesOfAScrollingShapeEachDrawTheirOwnScroll) {
  // A textured triangle whose U offset runs from 0 to 1 over 4 seconds from its first update.
  auto shape = MakeShape(1);
  shape->AttachProperty(MakeTexturing({0}).Get());
  auto keys = NiNew<zov::ni::NiUVData>();
  keys->groups[0].type = 1;
  // The first two numbers of a key are its time and value, so U rises by 0.25 a second.
  keys->groups[0].keys = {{0, 0, 0, 0}, {4, 1, 0, 0}};
  auto scroll = NiNew<zov::ni::NiUVController>();
  // The start flag makes the controller count from its first update instead of from time 0. The
  // cycle type sits one bit up in the flags, hence the shift of kClamp.
  scroll->flags = zov::ni::NiTimeController::kActive | zov::ni::NiTimeController::kStartAtFirstUpdate |
                  zov::ni::NiTimeController::kClamp << 1;
  scroll->data = keys;
  // The key range is taken from the keys, so this comes after they are attached and before the
  // clones copy the controller.
  scroll->ComputeKeyRange();
  scroll->SetTarget(shape.Get());

  // Two spawns drawn in the same frames, the second spawned a second later.
  std::vector<NiPointer<zov::ni::NiGeometry>> clones;
  // U follows the 12 bytes of position, since these vertices carry neither normals nor colours.
  auto uOfFirstVertex = [](const zov::ni::NiGeometry& clone) {
    const auto* renderData = static_cast<const NiGeometryBufferData*>(clone.data->rendererData.get());
    float u = 0;
    std::memcpy(&u, renderData->chip->buffer->bytes.data() + renderData->chip->offset + 12, 4);
    return u;
  };
  for (float time : {0.0f, 1.0f, 2.0f}) {
    if (time < 2.0f) {
      // The shape itself is not updated in the loop, so its start time is still open when it is
      // cloned. Each clone then fixes its own at its first UpdateDownward: 0 for the first and 1
      // for the second.
      NiPointer<zov::ni::NiObject> copy = zov::ni::NiObject::CreateClone(shape.Get());
      clones.emplace_back(dynamic_cast<zov::ni::NiGeometry*>(copy.Get()));
      ASSERT_TRUE(clones.back());
      clones.back()->UpdateProperties();
    }
    Frame();
    for (const auto& clone : clones) {
      clone->UpdateDownward(time, true);
      R().RenderShape(clone.Get());
    }
    if (time == 2.0f) {
      // The first vertex has U 0.25 before scrolling. At time 2 the first clone has run 2 of 4
      // seconds, adding 0.5, and the second 1 of 4, adding 0.25.
      EXPECT_FLOAT_EQ(uOfFirstVertex(*clones[0]), 0.25f + 0.5f);
      EXPECT_FLOAT_EQ(uOfFirstVertex(*clones[1]), 0.25f + 0.25f);
    }
    R().EndFrame();
    R().DisplayFrame();
  }
  // One clone is drawn at time 0 and two each at times 1 and 2, so 1 + 2 + 2 = 5.
  EXPECT_EQ(Draws().size(), 5u);
}

TEST_F(NiXBoxRendererTest, FrameBracketsClearsAndTargets) {
  R().SetBackgroundColor({1.0f, 0.5f, 0.0f});
  // Channels of the background colour are cut, not rounded: 0.5 x 255 = 127.5 becomes 0x7F here,
  // where the vertex colour path gives 128. Alpha is filled in as 0xFF.
  EXPECT_EQ(R().GetBackgroundColor(), 0xFFFF7F00u);
  // The last argument is the viewport as left, right, top and bottom fractions with the top at 1,
  // so these values cover the whole 640 by 480 target.
  R().SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, frustum, {0.0f, 1.0f, 1.0f, 0.0f});
  EXPECT_EQ(rig.device.CallsStartingWith("SetViewport"), (Calls{"SetViewport 0 0 640 480"}));
  rig.device.calls.clear();
  R().ClearBuffer(nullptr, 2);
  // The call still reaches the device, with no buffer selected. The long number is 0xFFFF7F00 in
  // decimal, the background colour set above.
  EXPECT_EQ(rig.device.CallsStartingWith("Clear"), (Calls{"Clear 1 0 4294934272 0"})) << "stencil clears nothing";
  // In the same left, right, top, bottom order this is the upper right quarter of the target.
  const float rect[4] = {0.5f, 1.0f, 1.0f, 0.5f};
  R().ClearBuffer(rect, 5);
  EXPECT_EQ(rig.device.CallsStartingWith("SetViewport").size(), 2u);

  auto target = NiNew<zov::ni::NiRenderedTexture>();
  target->width = target->height = 64;
  ASSERT_TRUE(R().CreateRenderTarget(target.Get()));
  R().BeginFrame();
  EXPECT_FALSE(R().SetRenderTarget(target.Get())) << "refused inside a frame";
  R().EndFrame();
  // The same call that was refused above succeeds once the frame has ended, so targets have to be
  // switched between frames.
  ASSERT_TRUE(R().SetRenderTarget(target.Get()));
  EXPECT_EQ(R().GetTargetWidth(), 64u);
  R().DisplayFrame();
  EXPECT_EQ(R().GetFrameCounter(), 0u) << "a rendered texture is not presented";
  // Null puts the screen back as the target, and after that DisplayFrame presents and counts a
  // frame again.
  ASSERT_TRUE(R().SetRenderTarget(nullptr));
  R().DisplayFrame();
  EXPECT_EQ(R().GetFrameCounter(), 1u);
}

// A render texture takes a device texture, its colour surface and a depth surface; dropping
// the texture gives all three back, also while it is the current target.
TEST_F(NiXBoxRendererTest, ADroppedRenderTextureGivesBackItsSurfaces) {
  const std::size_t before = rig.device.GetResourceCount();
  // The target pointer goes out of scope at the end of each round. Checking for exactly three more
  // resources inside the loop therefore also proves that the rounds before gave everything back.
  for (int round = 0; round < 100; ++round) {
    auto target = NiNew<zov::ni::NiRenderedTexture>();
    target->width = target->height = 32;
    ASSERT_TRUE(R().CreateRenderTarget(target.Get()));
    ASSERT_EQ(rig.device.GetResourceCount(), before + 3);
    // Odd rounds drop the texture while it is the current target, even rounds while it is not. The
    // last round, 99, is odd, so the checks after the loop look at a renderer that has just lost
    // its target.
    if (round % 2 == 1) {
      ASSERT_TRUE(R().SetRenderTarget(target.Get()));
    }
  }
  EXPECT_EQ(rig.device.GetResourceCount(), before);
  EXPECT_EQ(R().GetTargetWidth(), 640u) << "the dropped current target fell back to the screen";
  // And so did the device: it draws and clears the back buffer, not nothing.
  EXPECT_EQ(rig.device.GetState().colorTarget, rig.device.GetDefaultColorSurface());
  EXPECT_EQ(rig.device.GetState().depthTarget, rig.device.GetDefaultDepthSurface());
}

// A geometry precached into a chip of its own, then grown and drawn in the same frame, is
// filled into a bigger chip at the draw and gives the queued one back: the next frame start
// passes the queued chip over and leaves the drawn one as the draw filled it.
TEST_F(NiXBoxRendererTest, AChipGivenBackByADrawBeforeTheFrameStartIsPassedOver) {
  NiPointer<zov::ni::NiTriShape> shape = MakeShape(1);
  auto& data = static_cast<zov::ni::NiTriShapeData&>(*shape->data);
  // The frame is already open when the shape is precached, so the queued chip has to wait for the
  // next frame start. That leaves room for the draw to replace it first.
  Frame();
  R().PrecacheGeometry(shape.Get(), false);
  const auto* renderData = static_cast<NiGeometryBufferData*>(data.rendererData.get());
  ASSERT_TRUE(renderData && renderData->chip);
  const NiPointer<zov::ni::NiTriShape> bigger = MakeShape(4, 7.0f);
  const auto& more = static_cast<const zov::ni::NiTriShapeData&>(*bigger->data);
  // The data grows in place from 3 vertices to 12, past what the queued chip was sized for. The
  // change flag tells the draw to fill the geometry again.
  data.vertexCount = more.vertexCount;
  data.vertices = more.vertices;
  data.triangleCount = more.triangleCount;
  data.triangleList = more.triangleList;
  data.textureCoords = more.textureCoords;
  data.changeFlags = 1;
  R().RenderShape(shape.Get());
  R().EndFrame();
  const auto* drawn = renderData->chip;
  ASSERT_TRUE(drawn);
  ASSERT_GE(drawn->size, 12u * renderData->stride);
  // Counted after the draw has swapped chips, so the next frame start must neither create a buffer
  // nor free one.
  const std::size_t resources = rig.device.GetResourceCount();

  Frame();
  EXPECT_EQ(renderData->chip, drawn);
  EXPECT_EQ(rig.device.GetResourceCount(), resources);
  float last[3];
  // Vertex 11 is the last of the grown shape and lies beyond the 3 vertices of the first chip. Its
  // z of 7 comes from the second shape.
  std::memcpy(last, drawn->buffer->bytes.data() + drawn->offset + 11 * renderData->stride, 12);
  EXPECT_EQ(last[2], 7.0f) << "the grown vertices as the draw wrote them";
  R().EndFrame();
}

// Four vertices a particle make 80000, more than 16-bit indices reach. A batch holds 65536 / 4 =
// 16384 particles, or 16384 x 6 = 98304 indices. The remaining 3616 particles give 21696, drawn
// from base vertex 65536.
TEST_F(NiXBoxRendererTest, ParticlesBeyondSixteenBitIndicesDrawInBatches) {
  auto data = NiNew<zov::ni::NiParticlesData>();
  const std::uint16_t count = 20000;
  data->vertexCount = count;
  data->activeCount = count;
  data->vertices.resize(count);
  data->sizes.assign(count, 1.0f);
  auto particles = NiNew<zov::ni::NiParticles>();
  particles->data = data;
  particles->propertyState = NiNew<zov::ni::NiPropertyState>();
  Frame();
  rig.device.calls.clear();
  R().RenderParticles(particles.Get());
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 98304", "DrawIndexedVertices 5 21696"}));
  const Calls indices = rig.device.CallsStartingWith("SetIndices");
  ASSERT_EQ(indices.size(), 2u);
  EXPECT_EQ(indices[1].substr(indices[1].rfind(' ') + 1), "65536") << "the second batch's base vertex";
  // With the draw above this makes ten, one full round of a ring of ten entries.
  for (int i = 0; i < 9; ++i) R().RenderParticles(particles.Get());
  EXPECT_EQ(R().GetRingIndex(), 0u) << "the ring wraps from 9 to 0";
}

// The effects build their particles without a radius: each spans its size either way from
// its centre, along the camera's right and up (here x and y).
TEST_F(NiXBoxRendererTest, AParticleSpansItsSizeEitherWayAlongTheCamerasAxes) {
  auto data = NiNew<zov::ni::NiParticlesData>();
  data->vertexCount = 1;
  data->activeCount = 1;
  data->vertices.assign(1, zov::ni::NiPoint3{0.0f, 0.0f, 5.0f});
  data->sizes.assign(1, 2.0f);
  auto particles = NiNew<zov::ni::NiParticles>();
  particles->data = data;
  particles->propertyState = NiNew<zov::ni::NiPropertyState>();
  Frame();
  R().RenderParticles(particles.Get());
  const auto* buffer = rig.device.GetState().streamSource;
  ASSERT_NE(buffer, nullptr);
  // One particle is a quad of four vertices, so the buffer must hold at least 96 bytes before the
  // corners are read.
  ASSERT_GE(buffer->bytes.size(), 4u * 24u);
  float first[3], third[3];  // the corners -(up + right) and +(up + right); 24 bytes a vertex
  std::memcpy(first, buffer->bytes.data(), 12);
  std::memcpy(third, buffer->bytes.data() + 2 * 24, 12);
  EXPECT_FLOAT_EQ(first[0], -2.0f);
  EXPECT_FLOAT_EQ(first[1], -2.0f);
  EXPECT_FLOAT_EQ(third[0], 2.0f);
  EXPECT_FLOAT_EQ(third[1], 2.0f);
  // Both axes lie across the view direction, so the corners keep the centre's z of 5.
  EXPECT_FLOAT_EQ(third[2], 5.0f);
  R().EndFrame();
}

// Sets the global logical screen width for one scope. The destructor puts 640 back even when a
// failed ASSERT leaves the test early, so later tests do not run at the wide width.
class LogicalWidth {
 public:
  explicit LogicalWidth(int width) { zov::game::app::LogicalScreenWidth = width; }
  ~LogicalWidth() { zov::game::app::LogicalScreenWidth = 640; }
};

TEST_F(NiXBoxRendererTest, AnchoredScreenPolygonsKeepTheirPlaceAtSixteenByNine) {
  LogicalWidth wide(854);
  const zov::ni::NiPoint3 positions[3] = {{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
  struct Case {
    std::uint8_t anchor;
    float x[3];  // in 4:3 units of the widened screen
  };
  // The share of the wide screen that a 4:3 picture fills, about 0.749. For x = 0.5, anchor 1
  // (left) gives 0.375, anchor 2 (right) 0.625 and anchor 3 (centre) 0.5.
  const float s = 640.0f / 854.0f;
  for (const Case& c : {Case{1, {0.0f, 0.5f * s, s}}, Case{2, {1.0f - s, 1.0f - 0.5f * s, 1.0f}},
                        Case{3, {0.5f - 0.5f * s, 0.5f, 0.5f + 0.5f * s}}}) {
    auto polygon = NiNew<zov::ni::NiScreenPolygon>(3, positions, nullptr, nullptr);
    polygon->anchor = c.anchor;
    polygon->strip = 1;
    Frame();
    rig.device.calls.clear();
    R().RenderScreenPolygon(polygon.Get());
    EXPECT_EQ(Draws(), (Calls{"DrawVertices 6 0 3"}));
    const auto* buffer = rig.device.GetState().streamSource;
    ASSERT_NE(buffer, nullptr);
    for (int v = 0; v < 3; ++v) {
      float stored[3];
      std::memcpy(stored, buffer->bytes.data() + 12 * v, 12);
      // Stored positions are scaled by their depth so that the perspective divide cancels out.
      // Depth runs from 1 at z 0 to 1000 at z 1, and dividing the stored x by it gives back the
      // screen fraction.
      const float m = positions[v].z * (frustum.farDistance - frustum.nearDistance) + frustum.nearDistance;
      EXPECT_FLOAT_EQ(stored[0] / m, c.x[v]) << "anchor " << int(c.anchor) << " vertex " << v;
      EXPECT_FLOAT_EQ(stored[2], m) << "z 0 is the near plane, 1 the far";
    }
    R().EndFrame();
  }
}

TEST_F(NiXBoxRendererTest, ScreenTexturesAnchorCutAndWrapTheirRectangles) {
  LogicalWidth wide(854);
  auto screen = NiNew<zov::ni::NiScreenTexture>(zov::render::test::MakeTexture().Get());
  // Anchor 2 holds to the right edge, so each left edge moves by 854 - 640 = 214.
  screen->anchor = 2;
  screen->AddRect(0, 600, 100, 10, 0, 0, {1, 1, 1, 1});
  screen->AddRect(0, 700, 10, 10, 0, 0, {1, 1, 1, 1});
  screen->AddRect(0, -10, 10, 10, 0, 0, {1, 1, 1, 1});
  Frame();
  rig.device.calls.clear();
  R().RenderScreenTexture(screen.Get());
  // Three rectangles of two triangles each share one draw, 3 x 6 = 18 indices.
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 18"}));
  auto* renderData = dynamic_cast<NiGeometryBufferData*>(screen->rendererData.get());
  ASSERT_NE(renderData, nullptr);
  EXPECT_EQ(renderData->vertexCount, 12u);
  // Reads x, the first float of a 28-byte vertex. A rectangle owns four vertices in a row, so
  // vertices 0, 4 and 8 are left edges and vertex 2 is on the first one's right edge.
  auto vertexX = [&](int v) {
    float x;
    std::memcpy(&x, renderData->chip->buffer->bytes.data() + renderData->chip->offset + 28 * v, 4);
    return x;
  };
  // Right-anchored: moved by 214 and cut to the 640 logical pixels; then wrapped into the
  // 640-pixel target.
  EXPECT_FLOAT_EQ(vertexX(0), 814.0f - 640.0f - 0.5f);
  // The first rectangle starts at 600 and is 100 wide, but the logical screen ends at 640, so 40
  // remain.
  EXPECT_FLOAT_EQ(vertexX(2) - vertexX(0), 40.0f);
  EXPECT_FLOAT_EQ(vertexX(4), 914.0f - 640.0f - 0.5f);
  // -10 + 214 = 204 already lies inside the target and is not wrapped. The half pixel is taken off
  // as for the others.
  EXPECT_FLOAT_EQ(vertexX(8), 204.0f - 0.5f);
}

// Without an anchor and at the normal width the wrap works alone: 700 - 640 = 60 and -10 + 640 =
// 630, each less the half pixel.
TEST_F(NiXBoxRendererTest, ScreenTexturesWrapIntoTheTargetAtFourByThree) {
  auto screen = NiNew<zov::ni::NiScreenTexture>(zov::render::test::MakeTexture().Get());
  screen->AddRect(0, 700, 10, 10, 0, 0, {1, 1, 1, 1});
  screen->AddRect(0, -10, 10, 10, 0, 0, {1, 1, 1, 1});
  Frame();
  R().RenderScreenTexture(screen.Get());
  auto* renderData = dynamic_cast<NiGeometryBufferData*>(screen->rendererData.get());
  ASSERT_NE(renderData, nullptr);
  float x0, x4;
  std::memcpy(&x0, renderData->chip->buffer->bytes.data() + renderData->chip->offset, 4);
  std::memcpy(&x4, renderData->chip->buffer->bytes.data() + renderData->chip->offset + 28 * 4, 4);
  EXPECT_FLOAT_EQ(x0, 59.5f);
  EXPECT_FLOAT_EQ(x4, 629.5f);
}

TEST_F(NiXBoxRendererTest, ScreenTextureGeometryIsRebuiltOnlyWhenItsChangeFlagsAreSet) {
  auto screen = NiNew<zov::ni::NiScreenTexture>(zov::render::test::MakeTexture().Get());
  screen->AddRect(0, 10, 10, 10, 0, 0, {1, 1, 1, 1});
  Frame();
  R().RenderScreenTexture(screen.Get());
  auto* renderData = dynamic_cast<NiGeometryBufferData*>(screen->rendererData.get());
  ASSERT_NE(renderData, nullptr);
  ASSERT_NE(renderData->chip, nullptr);
  const auto* firstChip = renderData->chip;
  ASSERT_NE(renderData->indexBuffer, nullptr);
  // Serials are kept by value because the buffers themselves are released by the rebuild, and the
  // release log names them by serial.
  const std::uint64_t firstVertices = renderData->chip->buffer->serial;
  const std::uint64_t firstIndices = renderData->indexBuffer->serial;
  EXPECT_EQ(renderData->chip->size, 28u * 4);

  // More rectangles without the flags: the old geometry stays.
  screen->AddRect(0, 100, 10, 10, 0, 0, {1, 1, 1, 1});
  screen->AddRect(0, 200, 10, 10, 0, 0, {1, 1, 1, 1});
  rig.device.calls.clear();
  R().RenderScreenTexture(screen.Get());
  EXPECT_EQ(renderData->chip, firstChip);
  EXPECT_TRUE(rig.device.CallsStartingWith("CreateVertexBuffer").empty());

  // With them: a larger chip and index buffer replace the old ones, which are given back.
  screen->changeFlags = 1;
  rig.device.calls.clear();
  R().RenderScreenTexture(screen.Get());
  // The draw clears the flags after rebuilding, so the next draw can reuse the geometry.
  EXPECT_EQ(screen->changeFlags, 0);
  EXPECT_NE(renderData->chip, firstChip);
  EXPECT_GE(renderData->chip->size, 28u * 12);
  EXPECT_NE(renderData->indexBuffer->serial, firstIndices);
  // The index capacity is in bytes: 18 indices of 2 bytes.
  EXPECT_GE(renderData->indexCapacity, 2u * 18);
  const Calls released = rig.device.CallsStartingWith("Release");
  EXPECT_NE(std::find(released.begin(), released.end(), "Release " + std::to_string(firstVertices)), released.end());
  EXPECT_NE(std::find(released.begin(), released.end(), "Release " + std::to_string(firstIndices)), released.end());
  EXPECT_EQ(Draws(), (Calls{"DrawIndexedVertices 5 18"}));
  float x8;
  std::memcpy(&x8, renderData->chip->buffer->bytes.data() + renderData->chip->offset + 28 * 8, 4);
  EXPECT_FLOAT_EQ(x8, 199.5f);
  std::uint16_t lastSix[6];
  // Skips the 12 indices of the first two rectangles. The third uses vertices 8 to 11 as two
  // triangles that share the edge between 9 and 10.
  std::memcpy(lastSix, renderData->indexBuffer->bytes.data() + 2 * 12, sizeof lastSix);
  EXPECT_EQ(std::vector<std::uint16_t>(lastSix, lastSix + 6), (std::vector<std::uint16_t>{8, 9, 10, 10, 9, 11}));
}

TEST_F(NiXBoxRendererTest, ASceneFileIsDrawnThroughACamera) {
  // Every class the reader knows, skin, outline and texture effect included.
  zov::fixtures::NifSampleSceneOptions options;
  options.branches = 2;
  options.verticesPerShape = 12;
  const std::vector<std::uint8_t> file = zov::fixtures::WriteNifSampleScene(options);
  zov::ni::NiStream stream;
  ASSERT_TRUE(stream.Load(file.data(), file.size())) << stream.GetErrorText();
  NiPointer<zov::ni::NiAVObject> root =
      dynamic_cast<zov::ni::NiAVObject*>(stream.ResolveLinkID(stream.GetTopLevelLinkIds()[0]));
  ASSERT_TRUE(root);
  // Transforms, then property states, then effects are brought up to date before the first draw,
  // since a freshly loaded scene has not had them worked out.
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
  auto camera = NiNew<zov::ni::NiCamera>();
  camera->world.translation = {0.0f, 0.0f, -50.0f};
  // The columns of the matrix are the camera's axes: column 0 is the direction, column 1 the up
  // vector left as it was, and column 2 the right vector.
  camera->world.rotation.m[0][0] = 0.0f;  // direction +z, up +y, right -x
  camera->world.rotation.m[2][0] = 1.0f;
  camera->world.rotation.m[0][2] = -1.0f;
  camera->world.rotation.m[2][2] = 0.0f;
  camera->frustum = {-2.0f, 2.0f, 1.5f, -1.5f, 1.0f, 1000.0f};
  // Called after the transform and frustum are set, because the clip matrix is derived from both.
  camera->UpdateWorldData();
  camera->UpdateWorldToClip();
  camera->renderer = &R();
  // The first frame creates the renderer data and the second draws with it already in place. Both
  // go to the screen, so the counter ends at 2.
  for (int frame = 0; frame < 2; ++frame) {
    R().ClearBuffer(nullptr, 5);
    camera->DrawScene(root.Get());
    R().DisplayFrame();
  }
  EXPECT_FALSE(Draws().empty());
  EXPECT_EQ(R().GetFrameCounter(), 2u);
}

}  // namespace
