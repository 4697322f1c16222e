#include "render/nixbox/NiXBoxRenderState.h"

#include <gtest/gtest.h>

#include <bit>

#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using zov::ni::NiAlphaProperty;
using zov::ni::NiFogProperty;
using zov::ni::NiMaterialProperty;
using zov::ni::NiNew;
using zov::ni::NiPointer;
using zov::ni::NiProperty;
using zov::ni::NiPropertyState;
using zov::ni::NiStencilProperty;
using zov::ni::NiZBufferProperty;
using zov::render::nixbox::NiXBoxRenderState;
using zov::render::test::RecordingDevice;
using Calls = std::vector<std::string>;

std::string Rs(std::uint32_t state, std::uint32_t value) {
  return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}
std::string Simple(std::uint32_t state, std::uint32_t value) {
  return "SetRenderStateSimple " + std::to_string(state) + " " + std::to_string(value);
}
float StateFloat(const RecordingDevice& device, std::uint32_t state) {
  return std::bit_cast<float>(device.GetState().renderStates[state]);
}

class NiXBoxRenderStateTest : public ::testing::Test {
 protected:
  NiXBoxRenderStateTest() : tables(zov::render::test::LoadRenderXbe()), cache(&device) { device.calls.clear(); }

  // A property state that holds no property: absent ones count as flags 0.
  static NiPointer<NiPropertyState> EmptyState() {
    NiPointer<NiPropertyState> state = NiNew<NiPropertyState>();
    for (auto& property : state->properties) property = nullptr;
    return state;
  }
  template <class T>
  static NiPointer<T> Property(std::uint16_t flags) {
    NiPointer<T> property = NiNew<T>();
    property->flags = flags;
    return property;
  }

  const zov::fixtures::RenderTables& tables;
  RecordingDevice device;
  NiXBoxRenderState cache;
};

TEST_F(NiXBoxRenderStateTest, InitRemembersTheExecutableTablesAndSendsOnlyDifferences) {
  RecordingDevice fresh;
  NiXBoxRenderState other(&fresh);
  // The typical table holds the device's start state: the cache sends only the start
  // values that differ from it, in its order.
  EXPECT_EQ(fresh.calls, (Calls{Rs(147, 0x900), Rs(152, 0), Simple(62, 0x302), Simple(63, 0x303), Simple(57, 0x207),
                                Simple(64, 0)}));
  EXPECT_EQ(other.GetRenderState(100), tables.CacheRenderState(100));
  EXPECT_EQ(other.GetRenderState(10), NiXBoxRenderState::kUnknown);
  EXPECT_EQ(other.GetTextureStageState(0, 12), tables.cacheStageStates[12]);
  EXPECT_EQ(other.GetTextureStageState(2, 12), 1u);
  EXPECT_EQ(other.GetTextureStageState(2, 16), 1u);
  EXPECT_EQ(other.GetTextureStageState(3, 28), 3u);
  EXPECT_EQ(other.GetTextureStageState(1, 5), tables.cacheStageStates[5]);
  EXPECT_EQ(other.GetCapabilityFlags(), 27u);
  ASSERT_NE(other.GetCurrentMaterial(), nullptr);

  // Shader, vertex format and texture start as 0, 2 and none.
  other.SetPixelShader(0);
  other.SetVertexShader(2);
  other.SetTexture(0, nullptr);
  EXPECT_EQ(fresh.calls.size(), 6u);
}

TEST_F(NiXBoxRenderStateTest, SendsEachValueOnceAndAgainOnlyAfterAChange) {
  zov::render::xd3d::XD3DResource* texture = device.CreateTexture(4, 4, 1, 0, 6);
  device.calls.clear();
  cache.SetRenderState(149, 4);
  cache.SetRenderState(149, 4);
  cache.SetDeferredRenderState(100, 9);
  cache.SetDeferredRenderState(100, 9);
  cache.SetTextureStageState(1, 3, 7);
  cache.SetTextureStageState(1, 3, 7);
  cache.SetPixelShader(5);
  cache.SetPixelShader(5);
  cache.SetVertexShader(0x142);
  cache.SetVertexShader(0x142);
  cache.SetTexture(1, texture);
  cache.SetTexture(1, texture);
  cache.SetRenderState(149, 5);
  EXPECT_EQ(device.calls, (Calls{Rs(149, 4), "SetPixelShader 5", "SetVertexShader 322", "SetTexture 1 " + std::to_string(texture->serial),
                                 Rs(149, 5)}));
  // Deferred and stage states go straight into the arrays: no z-bias expansion, no call.
  EXPECT_EQ(device.GetState().renderStates[100], 9u);
  EXPECT_EQ(device.GetState().stageStates[1][3], 7u);
  EXPECT_EQ(StateFloat(device, 78), -5.0f);
  cache.SetDeferredRenderState(149, 6);
  EXPECT_EQ(StateFloat(device, 78), -5.0f);
  EXPECT_EQ(device.GetState().renderStates[149], 6u);

  // A resource at a remembered address but with a new serial (a freed texture's memory
  // reused) is a different texture and is sent.
  device.calls.clear();
  texture->serial += 1000;
  cache.SetTexture(1, texture);
  EXPECT_EQ(device.calls.size(), 1u);
}

TEST_F(NiXBoxRenderStateTest, VertexBlendAndWorldScale) {
  struct Blend {
    std::uint32_t weights, value;
  };
  for (const Blend& b : {Blend{0, 0}, Blend{1, 1}, Blend{3, 5}, Blend{7, 4}}) {
    cache.SetVertexBlend(b.weights);
    EXPECT_EQ(device.GetState().renderStates[137], b.value) << b.weights;
  }
  struct Scale {
    float scale;
    bool normalize;
  };
  for (const Scale& s : {Scale{1.005f, false}, Scale{1.02f, true}, Scale{0.98f, true}, Scale{0.995f, false}}) {
    EXPECT_EQ(cache.SetWorldScale(s.scale), s.normalize) << s.scale;
    EXPECT_EQ(device.GetState().renderStates[142], s.normalize ? 1u : 0u) << s.scale;
  }
  device.calls.clear();
  cache.SetWorldScale(2.0f);
  cache.SetWorldScale(3.0f);
  EXPECT_EQ(device.calls, (Calls{Rs(142, 1)}));
}

TEST_F(NiXBoxRenderStateTest, AlphaBlendAndTest) {
  struct Case {
    std::uint16_t flags;
    std::uint32_t blend, source, destination, test, function;
  };
  const Case cases[] = {
      {0x00ED, 1, 0x302, 0x303, 0, 0},  // source alpha, inverse source alpha
      {0x01FF, 1, 0x308, 0x308, 0, 0},  // modes 15 clamp to saturated source alpha
      {0x1200, 0, 0x308, 0x308, 1, 0x204},  // test mode 4: greater; blending off keeps 62/63
  };
  for (const Case& c : cases) {
    NiPointer<NiAlphaProperty> alpha = Property<NiAlphaProperty>(c.flags);
    alpha->testReference = 0x80;
    cache.ApplyPassAlpha(alpha.Get());
    // What the device holds, where the cache had to send it, else what it remembered.
    auto value = [&](std::uint32_t state) { return cache.GetRenderState(state); };
    EXPECT_EQ(value(59), c.blend) << c.flags;
    EXPECT_EQ(value(62), c.source) << c.flags;
    EXPECT_EQ(value(63), c.destination) << c.flags;
    EXPECT_EQ(value(60), c.test) << c.flags;
    if (c.test) {
      EXPECT_EQ(value(58), c.function) << c.flags;
    }
  }
  EXPECT_EQ(device.GetState().renderStates[61], 0x80u);
  EXPECT_EQ(device.GetState().renderStates[62], 0x308u);
  EXPECT_EQ(device.GetState().renderStates[58], 0x204u);

  // flags 0xEC: blending off.
  NiPointer<NiAlphaProperty> off = Property<NiAlphaProperty>(0x00EC);
  cache.ApplyPassAlpha(off.Get());
  EXPECT_EQ(device.GetState().renderStates[59], 0u);
}

TEST_F(NiXBoxRenderStateTest, SameAlphaPropertyAppliesOncePerFrame) {
  NiPointer<NiPropertyState> state = EmptyState();
  NiPointer<NiAlphaProperty> alpha = Property<NiAlphaProperty>(0x00ED);
  state->properties[0] = alpha;
  cache.UpdateProperties(*state);
  const Calls first = device.calls;
  EXPECT_EQ(device.CallsStartingWith(Simple(59, 1)).size(), 1u);
  device.calls.clear();
  cache.UpdateProperties(*state);
  EXPECT_TRUE(device.calls.empty());

  // A new frame applies the property again, but its unchanged values stay unsent; a
  // changed property object within the frame is applied at once.
  cache.BeginFrame();
  alpha->flags = 0x00EC;
  cache.UpdateProperties(*state);
  EXPECT_EQ(device.calls, (Calls{Simple(59, 0)}));
  EXPECT_NE(first, device.calls);
}

TEST_F(NiXBoxRenderStateTest, FlagPropertiesStartAtZero) {
  // Nothing set and nothing remembered as 1: an empty state sends nothing at all.
  NiPointer<NiPropertyState> empty = EmptyState();
  cache.UpdateProperties(*empty);
  EXPECT_EQ(device.CallsStartingWith("SetRenderState").size(), 0u);

  NiPointer<NiPropertyState> state = EmptyState();
  state->properties[11] = Property<NiZBufferProperty>(3);
  state->properties[10] = Property<NiProperty>(1);  // wireframe
  state->properties[5] = Property<NiProperty>(1);   // Gouraud: already remembered
  state->properties[1] = Property<NiProperty>(1);   // dither
  state->properties[6] = Property<NiProperty>(1);   // specular, stored straight
  device.calls.clear();
  cache.UpdateProperties(*state);
  EXPECT_EQ(device.calls, (Calls{Rs(139, 0x1B01), Simple(57, 0x203), Simple(64, 1), Simple(65, 1)}));
  EXPECT_EQ(device.GetState().renderStates[103], 1u);

  // Without them again: back to solid, always, no z write, flat shading.
  device.calls.clear();
  cache.UpdateProperties(*empty);
  EXPECT_EQ(device.calls,
            (Calls{Rs(139, 0x1B02), Simple(66, 0x1D00), Simple(57, 0x207), Simple(64, 0), Simple(65, 0)}));
  EXPECT_EQ(device.GetState().renderStates[103], 0u);
}

TEST_F(NiXBoxRenderStateTest, APropertyMadeWhereAFreedOneLayIsAppliedAsANewOne) {
  // The memory of a property freed at once often comes straight back for the next one.
  for (int i = 0; i < 8; ++i) {
    const bool on = i % 2 != 0;
    NiPointer<NiAlphaProperty> alpha = Property<NiAlphaProperty>(on ? 0x00ED : 0x00EC);
    cache.ApplyPassAlpha(alpha.Get());
    EXPECT_EQ(cache.GetRenderState(59), on ? 1u : 0u) << i;
    NiPointer<NiFogProperty> fog = Property<NiFogProperty>(on ? 2 : 0);
    fog->depth = 1.0f;
    cache.ApplyFog(fog.Get());
    EXPECT_EQ(cache.GetRenderState(92), on ? 1u : 0u) << i;
  }
}

TEST_F(NiXBoxRenderStateTest, FogFromCameraPlanes) {
  cache.SetFogPlanes(1.0f, 101.0f);
  NiPointer<NiPropertyState> state = EmptyState();
  NiPointer<NiFogProperty> fog = Property<NiFogProperty>(2);
  fog->depth = 0.25f;
  fog->color = {1.0f, 0.5f, 0.2f};
  state->properties[2] = fog;
  cache.UpdateProperties(*state);
  const auto& rs = device.GetState().renderStates;
  EXPECT_EQ(rs[92], 1u);
  EXPECT_FLOAT_EQ(StateFloat(device, 96), 1.0f / 25.0f);
  EXPECT_EQ(StateFloat(device, 94), 76.0f);
  EXPECT_EQ(StateFloat(device, 95), 101.0f);
  EXPECT_EQ(cache.GetRenderState(93), 3u);  // linear, as the cache already remembered
  EXPECT_EQ(cache.GetRenderState(97), 0u);
  EXPECT_EQ(rs[138], 0xFFFF7F33u);  // 127.5 and 51.0 truncate

  cache.BeginFrame();
  fog->flags = 2 | 8;
  cache.UpdateProperties(*state);
  EXPECT_EQ(rs[93], 1u);  // exponential, range fog
  EXPECT_EQ(rs[97], 1u);

  cache.BeginFrame();
  fog->flags = 2 | 0x10;  // the other functions leave mode and range alone
  cache.UpdateProperties(*state);
  EXPECT_EQ(rs[93], 1u);

  cache.BeginFrame();
  fog->flags = 0;
  device.calls.clear();
  cache.UpdateProperties(*state);
  EXPECT_EQ(rs[92], 0u);
  EXPECT_TRUE(device.calls.empty());  // the colour is unchanged
}

TEST_F(NiXBoxRenderStateTest, StencilAndCulling) {
  NiPointer<NiStencilProperty> stencil = NiNew<NiStencilProperty>();
  stencil->enabled = 1;
  stencil->function = 3;
  stencil->reference = 9;
  stencil->mask = 0xF0;
  stencil->failAction = 2;
  stencil->depthFailAction = 9;  // past the table: invert
  stencil->passAction = 3;
  stencil->drawMode = 3;  // both sides
  cache.ApplyStencil(stencil.Get());
  const auto& rs = device.GetState().renderStates;
  EXPECT_EQ(rs[144], 1u);
  EXPECT_EQ(rs[70], 0x203u);
  EXPECT_EQ(rs[71], 9u);
  EXPECT_EQ(rs[72], 0xF0u);
  EXPECT_EQ(rs[145], 0x1E01u);
  EXPECT_EQ(rs[68], 0x150Au);
  EXPECT_EQ(rs[69], 0x1E02u);
  EXPECT_EQ(rs[147], 0u);

  stencil->enabled = 0;
  stencil->drawMode = 2;
  device.calls.clear();
  cache.ApplyStencil(stencil.Get());
  cache.ApplyStencil(stencil.Get());
  EXPECT_EQ(device.calls, (Calls{Rs(144, 0), Rs(147, 0x901)}));
}

TEST_F(NiXBoxRenderStateTest, MaterialSentWhenChosenOrChanged) {
  NiPointer<NiPropertyState> state = EmptyState();
  NiPointer<NiMaterialProperty> material = NiNew<NiMaterialProperty>();
  material->diffuse = {0.1f, 0.2f, 0.3f};
  material->alpha = 0.5f;
  material->shininess = 12.0f;
  state->properties[3] = material;

  cache.UpdateProperties(*state);
  EXPECT_EQ(device.CallsStartingWith("SetMaterial").size(), 1u);
  const auto& sent = device.GetState().material;
  EXPECT_EQ(sent.diffuse.g, 0.2f);
  EXPECT_EQ(sent.diffuse.a, 0.5f);
  EXPECT_EQ(sent.ambient.a, 0.5f);
  EXPECT_EQ(sent.power, 12.0f);

  device.calls.clear();
  cache.UpdateProperties(*state);
  EXPECT_TRUE(device.calls.empty());

  material->diffuse.r = 0.9f;
  material->revision++;
  cache.UpdateProperties(*state);
  EXPECT_EQ(device.calls, (Calls{"SetMaterial"}));
  EXPECT_EQ(sent.diffuse.r, 0.9f);

  // Another material, then back: each switch is sent.
  NiPointer<NiPropertyState> other = EmptyState();
  other->properties[3] = NiNew<NiMaterialProperty>();
  cache.UpdateProperties(*other);
  cache.UpdateProperties(*state);
  EXPECT_EQ(device.CallsStartingWith("SetMaterial").size(), 3u);
  // A state without a material keeps the current one.
  cache.UpdateProperties(*EmptyState());
  EXPECT_EQ(device.CallsStartingWith("SetMaterial").size(), 3u);
}

}  // namespace
