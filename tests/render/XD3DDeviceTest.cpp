/*
 * Checks the software-side state and resource bookkeeping of XD3DDevice: what each setter stores,
 * which indices it refuses, and how resources are counted, locked and freed. Each test makes its
 * own device and reads results through the reference GetState returns, which follows later calls.
 * Tests that compare byte sizes, lock texels or check table defaults load the render executable
 * first. RecordingDevice stands in where a test also needs the calls made or the serials freed.
 */
#include "render/xd3d/XD3DDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "render/xd3d/TextureFormats.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using namespace zov::render::xd3d;
using zov::render::test::RecordingDevice;

// Render states are held as raw 32-bit words, so float-valued ones are reinterpreted bit for bit,
// not converted.
float AsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(XD3DDeviceTest, StartsWithDefaultTargetsAndZeroState) {
  XD3DDevice device;
  const XD3DState& s = device.GetState();
  ASSERT_NE(device.GetDefaultColorSurface(), nullptr);
  EXPECT_EQ(s.colorTarget, device.GetDefaultColorSurface());
  EXPECT_EQ(s.depthTarget, device.GetDefaultDepthSurface());
  EXPECT_EQ(s.colorTarget->format, 30u);
  EXPECT_EQ(s.depthTarget->format, 42u);
  EXPECT_EQ(s.colorTarget->width, 640u);
  EXPECT_EQ(s.viewport, (XD3DViewport{0, 0, 0, 0, 0.0f, 1.0f}));
  EXPECT_EQ(s.transforms[0], XD3DMatrix{});
  // The two default surfaces count as resources, so they are the base of every absolute count in
  // these tests.
  EXPECT_EQ(device.GetResourceCount(), 2u);

  // Resizing has to reach the default surfaces that already exist, colour and depth alike.
  device.SetBackBufferSize(1280, 720);
  for (XD3DResource* surface : {device.GetDefaultColorSurface(), device.GetDefaultDepthSurface()}) {
    EXPECT_EQ(surface->width, 1280u);
    EXPECT_EQ(surface->height, 720u);
  }
}

TEST(XD3DDeviceTest, ZBiasExpandsIntoDepthOffsetStates) {
  XD3DDevice device;
  const auto& rs = device.GetState().renderStates;
  // The bias is negated into state 78: 4 gives -4.0, with -1.0 in 77 and the three states 79 to 81
  // switched on. State 149 still keeps the value as given.
  device.SetRenderState(149, 4);
  EXPECT_EQ(AsFloat(rs[77]), -1.0f);
  EXPECT_EQ(AsFloat(rs[78]), -4.0f);
  for (int s = 79; s <= 81; ++s) EXPECT_EQ(rs[s], 1u) << s;
  EXPECT_EQ(rs[149], 4u);

  device.SetRenderState(149, 0);
  // Negating a bias of 0 leaves only the sign bit set. The raw word is compared because a float
  // comparison treats -0.0 and 0.0 as equal.
  EXPECT_EQ(rs[77], 0x80000000u);  // -0.0
  EXPECT_EQ(rs[78], 0x80000000u);
  for (int s = 79; s <= 81; ++s) EXPECT_EQ(rs[s], 0u) << s;

  // The plain setter stores 149 alone; numbers past 165 change nothing.
  device.SetRenderStateSimple(149, 8);
  EXPECT_EQ(rs[78], 0x80000000u);
  EXPECT_EQ(rs[149], 8u);
  // This is a copy, while rs refers to the live array; comparing a reference with itself would
  // pass whatever the setters did.
  const XD3DState before = device.GetState();
  // Each index here is the first one out of range: render state 166, stage 4 and stage state 32.
  // An unchecked write would land in a neighbouring stage or past the array.
  device.SetRenderState(166, 5);
  device.SetRenderStateSimple(166, 5);
  device.StoreRenderState(166, 5);
  device.SetTextureStageState(4, 0, 5);
  device.SetTextureStageState(0, 32, 5);
  device.SetTexCoordIndex(4, 5);
  EXPECT_EQ(std::memcmp(before.renderStates, rs, sizeof rs), 0);
  EXPECT_EQ(std::memcmp(before.stageStates, device.GetState().stageStates, sizeof before.stageStates), 0);
}

TEST(XD3DDeviceTest, OutOfRangeSlotsAreIgnored) {
  XD3DDevice device;
  const XD3DState& s = device.GetState();
  XD3DResource* buffer = device.CreateVertexBuffer(64);
  device.SetStreamSource(0, buffer, 24);
  // Only stream 0 exists. The null buffer and different stride would show up if the call for
  // stream 1 overwrote it.
  device.SetStreamSource(1, nullptr, 32);
  EXPECT_EQ(s.streamSource, buffer);
  EXPECT_EQ(s.streamStride, 24u);

  XD3DResource* texture = device.CreateTexture(4, 4, 1, 0, 6);
  device.SetTexture(4, texture);
  for (XD3DResource* bound : s.textures) EXPECT_EQ(bound, nullptr);

  // Slot 10 is one past the last transform; slot 9, set below, is the last one accepted.
  device.SetTransform(10, XD3DMatrix::Identity());
  for (const XD3DMatrix& m : s.transforms) EXPECT_EQ(m, XD3DMatrix{});
  device.SetTransform(9, XD3DMatrix::Identity());
  EXPECT_EQ(s.transforms[9], XD3DMatrix::Identity());

  XD3DResource* indices = device.CreateIndexBuffer(12);
  device.SetIndices(indices, 7);
  // The state keeps the address of the buffer's bytes and the base vertex, not the resource
  // itself. A null buffer clears that address.
  EXPECT_EQ(s.indexData, indices->bytes.data());
  EXPECT_EQ(s.baseVertexIndex, 7u);
  device.SetIndices(nullptr, 0);
  EXPECT_EQ(s.indexData, nullptr);
}

TEST(XD3DDeviceTest, LightEnableKeepsMostRecentFirst) {
  XD3DDevice device;
  const XD3DState& s = device.GetState();
  // Even disabling a light that was never set stores a default entry for it, but does not add it
  // to the enabled list.
  device.LightEnable(5, false);
  ASSERT_TRUE(s.lights.contains(5));
  const XD3DLight& fallback = s.lights.at(5);
  EXPECT_EQ(fallback.type, 3u);
  EXPECT_EQ(fallback.diffuse, (XD3DColorValue{1, 1, 1, 0}));
  EXPECT_EQ(fallback.direction, (XD3DVector{0, 0, 1}));
  EXPECT_EQ(fallback.range, 0.0f);
  EXPECT_TRUE(s.enabledLights.empty());

  XD3DLight point;
  point.type = 1;
  point.range = 10.0f;
  device.SetLight(3, point);
  device.LightEnable(3, true);
  device.LightEnable(7, true);
  // Enabling 3, then 7, gives {7, 3}. Enabling 3 again moves it to the front without a duplicate,
  // giving {3, 7}.
  device.LightEnable(3, true);
  EXPECT_EQ(s.enabledLights, (std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(s.lights.at(3), point);  // a set light is not replaced by the default
  device.LightEnable(7, false);
  EXPECT_EQ(s.enabledLights, (std::vector<std::uint32_t>{3}));
}

TEST(XD3DDeviceTest, TextureSizesAndSurfaceLevels) {
  zov::render::test::LoadRenderXbe();
  XD3DDevice device;
  // A level count of 0 is stored as given but still gets storage for one level: 256 x 256 x 4 =
  // 262144 bytes.
  XD3DResource* single = device.CreateTexture(256, 256, 0, 0, 6);
  EXPECT_EQ(single->bytes.size(), 262144u);
  EXPECT_EQ(single->levels, 0u);
  EXPECT_EQ(single->kind, XD3DResourceKind::kTexture);

  XD3DResource* chain = device.CreateTexture(8, 4, 4, 1, 12);  // DXT1: 2 + 1 + 1 + 1 blocks
  // Five blocks of 8 bytes. The 2 x 1 and 1 x 1 levels still take a whole block each.
  EXPECT_EQ(chain->bytes.size(), 40u);
  EXPECT_EQ(chain->renderTarget, 1);

  XD3DResource* texture = device.CreateTexture(64, 32, 1, 0, 6);
  // Level 6 of 64 x 32 shifts to 1 x 0, and the height is raised to 1. The level lies past the
  // texture's single one, yet a surface is still made; the bounds are checked on locking. The
  // surface adds a count to its parent.
  XD3DResource* surface = device.GetSurfaceLevel(texture, 6);
  EXPECT_EQ(surface->width, 1u);
  EXPECT_EQ(surface->height, 1u);
  EXPECT_EQ(surface->parent, texture);
  EXPECT_EQ(surface->format, 6u);
  EXPECT_EQ(surface->levels, 1u);
  EXPECT_EQ(texture->refCount, 2u);
  EXPECT_EQ(device.GetSurfaceLevel(nullptr, 0), nullptr);

  // Sides beyond the Xbox's 4096 are refused rather than allocated.
  const std::size_t count = device.GetResourceCount();
  EXPECT_EQ(device.CreateTexture(8192, 8192, 1, 0, 6), nullptr);
  EXPECT_EQ(device.CreateTexture(4, 0x80000000u, 1, 0, 6), nullptr);
  EXPECT_EQ(device.GetResourceCount(), count);
  // 4096 itself is still accepted, so the limit is inclusive.
  EXPECT_NE(device.CreateTexture(4096, 1, 1, 0, 6), nullptr);
}

TEST(XD3DDeviceTest, LockSurfaceNeedsTheWholeLevelInsideItsTexture) {
  zov::render::test::LoadRenderXbe();
  XD3DDevice device;
  XD3DResource* texture = device.CreateTexture(4, 4, 2, 0, 6);  // 64 + 16 bytes
  XD3DResource* level1 = device.GetSurfaceLevel(texture, 1);
  // Level 1 starts after the 4 x 4 x 4 = 64 bytes of level 0. Locking through a surface counts as
  // a change of the parent texture.
  EXPECT_EQ(device.LockSurface(level1), texture->bytes.data() + 64);
  EXPECT_EQ(texture->changeCounter, 1u);

  // Level 2 would start at byte 80, exactly where the texture's 80 bytes end.
  XD3DResource* level2 = device.GetSurfaceLevel(texture, 2);
  EXPECT_EQ(device.LockSurface(level2), nullptr);
  EXPECT_EQ(texture->changeCounter, 2u);  // counted even when refused

  // A level that starts inside the bytes but runs past their end is refused too.
  texture->bytes.resize(70);
  // Level 1 needs bytes 64 to 79, but only 70 are left, so checking its start alone would not be
  // enough.
  EXPECT_EQ(device.LockSurface(level1), nullptr);

  EXPECT_EQ(device.LockSurface(nullptr), nullptr);
  // A surface made on its own, not from a texture level, yields no bytes to lock.
  EXPECT_EQ(device.LockSurface(device.CreateSurface(4, 4, 6)), nullptr);
  EXPECT_EQ(device.LockBuffer(nullptr), nullptr);
}

TEST(XD3DDeviceTest, RenderTargetMarksParentTexture) {
  XD3DDevice device;
  XD3DResource* texture = device.CreateTexture(16, 16, 1, 0, 6);
  XD3DResource* surface = device.GetSurfaceLevel(texture, 0);
  // The texture was created with its render target flag at 0; binding one of its surfaces sets it.
  // A null depth surface unbinds depth and does not fall back to the default one.
  device.SetRenderTarget(surface, nullptr);
  EXPECT_EQ(texture->renderTarget, 1);
  EXPECT_EQ(device.GetState().colorTarget, surface);
  EXPECT_EQ(device.GetState().depthTarget, nullptr);
}

TEST(XD3DDeviceTest, ReleaseFreesAtZeroAndUnbinds) {
  RecordingDevice device;
  const XD3DState& s = device.GetState();
  XD3DResource* texture = device.CreateTexture(8, 8, 1, 0, 6);
  // Serials are saved now because the pointers may not be read once the resources are freed.
  const std::uint64_t textureSerial = texture->serial;
  XD3DResource* surface = device.GetSurfaceLevel(texture, 0);
  const std::uint64_t surfaceSerial = surface->serial;
  device.SetTexture(2, texture);
  EXPECT_EQ(device.GetResourceCount(), 4u);

  device.Release(texture);  // the surface still holds it
  // The count goes from 2 to 1: one was the creator's, the other is the surface's. Binding to
  // stage 2 added none, which is why freeing must clear that slot itself.
  EXPECT_EQ(texture->refCount, 1u);
  device.AddRef(surface);
  device.Release(surface);
  EXPECT_TRUE(device.freedSerials.empty());

  device.Release(surface);  // frees the surface, which drops the texture's last count
  // The order matters: the surface is freed first, then the parent it was holding.
  EXPECT_EQ(device.freedSerials, (std::vector<std::uint64_t>{surfaceSerial, textureSerial}));
  EXPECT_EQ(device.GetResourceCount(), 2u);
  EXPECT_EQ(s.textures[2], nullptr);

  // A texture made now is a new resource even if it reuses the address.
  XD3DResource* next = device.CreateTexture(8, 8, 1, 0, 6);
  EXPECT_GT(next->serial, textureSerial);
  device.AddRef(nullptr);
  device.Release(nullptr);
}

TEST(XD3DDeviceTest, MovieFramesKeepResourceCountConstant) {
  zov::render::test::LoadRenderXbe();
  XD3DDevice device;
  XD3DResource* movie = device.CreateTexture(320, 240, 1, 0, kFormatYuy2);
  const std::size_t count = device.GetResourceCount();
  for (std::uint32_t frame = 0; frame < 10000; ++frame) {
    // Each frame takes a new surface, which adds a count to the movie texture, and must give both
    // back on release. A leak of one per frame would show as 10000 extra resources below.
    XD3DResource* surface = device.GetSurfaceLevel(movie, 0);
    std::uint8_t* texels = device.LockSurface(surface);
    ASSERT_NE(texels, nullptr);
    texels[(frame * 2) % (320 * 240 * 2)] = static_cast<std::uint8_t>(frame);
    device.Release(surface);
    device.SetRenderState(kRsYuvEnable, 1);
    device.SetRenderState(kRsYuvEnable, 0);
  }
  EXPECT_EQ(device.GetResourceCount(), count);
  EXPECT_EQ(movie->refCount, 1u);
  // One lock per frame, so the counter equals the number of frames; releasing the surface and
  // switching the YUV state add nothing.
  EXPECT_EQ(movie->changeCounter, 10000u);
}

TEST(XD3DDeviceTest, ResetStateAppliesExecutableDefaults) {
  const zov::fixtures::RenderTables& tables = zov::render::test::LoadRenderXbe();
  RecordingDevice device;
  const XD3DState& s = device.GetState();
  device.StoreRenderState(10, 0xAB);
  device.StoreRenderState(126, 0xCD);
  device.SetTextureStageState(2, 5, 99);
  // Nonzero values are planted first so that the zeros expected after the reset prove it wrote
  // these states, instead of finding them at their starting zero.
  for (std::uint32_t st = 77; st <= 81; ++st) device.StoreRenderState(st, 0xEE);
  device.ResetState();

  for (std::uint32_t i = 0; i < kTransformCount; ++i) EXPECT_EQ(s.transforms[i], XD3DMatrix::Identity()) << i;
  EXPECT_EQ(s.renderStates[10], 0xABu);  // below 57: kept
  EXPECT_EQ(s.renderStates[126], 0xCDu);  // skipped
  EXPECT_EQ(s.renderStates[127], 0u);
  EXPECT_EQ(s.renderStates[154], 0u);
  // These are the edges of the ranges the reset handles differently: 57 to 91, 92 to 135 and 136
  // to 165.
  for (std::uint32_t st : {57u, 91u, 92u, 135u, 136u, 165u}) {
    EXPECT_EQ(s.renderStates[st], tables.DeviceRenderState(st)) << st;
  }
  // The table's z bias of 0 expands, turning the depth offsets off; z enable follows the
  // depth target.
  EXPECT_EQ(AsFloat(s.renderStates[78]), 0.0f);
  for (std::uint32_t st = 79; st <= 81; ++st) EXPECT_EQ(s.renderStates[st], 0u) << st;
  EXPECT_EQ(s.renderStates[143], 1u);
  // States below 92 go through the plain setter, 92 to 135 straight into the array.
  EXPECT_EQ(device.CallsStartingWith("SetRenderStateSimple").size(), 35u);
  // States 57 to 91 make the 35 plain calls above. The space after the name keeps those
  // SetRenderStateSimple calls from matching here, and 149 must go through the full setter for its
  // bias to expand.
  EXPECT_EQ(device.CallsStartingWith("SetRenderState 92 ").size(), 0u);
  EXPECT_EQ(device.CallsStartingWith("SetRenderState 149 0").size(), 1u);

  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    // Each stage gets its own number as coordinate index, while state 5 comes from the table,
    // replacing the 99 planted in stage 2.
    EXPECT_EQ(s.stageStates[stage][kTssTexCoordIndex], stage);
    EXPECT_EQ(s.stageStates[stage][5], tables.deviceStageStates[5]);
    EXPECT_EQ(s.textures[stage], nullptr);
  }
  // Stage 0 gets its own colour and alpha operations after the table is applied; stage 1 keeps the
  // table's.
  EXPECT_EQ(s.stageStates[0][kTssColorOp], 4u);
  EXPECT_EQ(s.stageStates[0][kTssAlphaOp], 2u);
  EXPECT_EQ(s.stageStates[1][kTssColorOp], tables.deviceStageStates[kTssColorOp]);

  // With no depth target bound, the same reset must leave z enable at 0, where it gave 1 before.
  device.SetRenderTarget(device.GetDefaultColorSurface(), nullptr);
  device.ResetState();
  EXPECT_EQ(s.renderStates[143], 0u);
}

}  // namespace
