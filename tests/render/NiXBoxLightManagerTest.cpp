#include "render/nixbox/NiXBoxLightManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/nixbox/NiXBoxRenderState.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiLight.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using zov::ni::NiAmbientLight;
using zov::ni::NiDirectionalLight;
using zov::ni::NiDynamicEffectState;
using zov::ni::NiLight;
using zov::ni::NiNew;
using zov::ni::NiPointer;
using zov::ni::NiPointLight;
using zov::ni::NiTexturingProperty;
using zov::ni::NiVertexColorProperty;
using zov::render::nixbox::NiXBoxLightManager;
using zov::render::nixbox::NiXBoxRenderState;
using zov::render::test::RecordingDevice;

class NiXBoxLightManagerTest : public ::testing::Test {
 protected:
  NiXBoxLightManagerTest()
      : renderState((zov::render::test::LoadRenderXbe(), &device)), lights(&device, &renderState) {
    effects = NiNew<NiDynamicEffectState>();
    vertexColor = NiVertexColor(1, 0);
    texturing = NiNew<NiTexturingProperty>();
    texturing->applyMode = 2;
  }

  static NiPointer<NiVertexColorProperty> NiVertexColor(std::uint32_t lightingMode, std::uint32_t source) {
    NiPointer<NiVertexColorProperty> property = NiNew<NiVertexColorProperty>();
    property->lightingMode = lightingMode;
    property->sourceMode = source;
    return property;
  }
  // Lights are listed by ascending effect index, as the scene gathers them.
  template <class T>
  NiPointer<T> AddLight(float dimmer = 1.0f) {
    NiPointer<T> light = NiNew<T>();
    light->dimmer = dimmer;
    effects->lights.push_back(light.Get());
    held.push_back(light);
    return light;
  }
  std::uint32_t State(std::uint32_t state) const { return device.GetState().renderStates[state]; }
  void Draw() { lights.SetLights(effects.Get(), texturing.Get(), vertexColor.Get()); }

  RecordingDevice device;
  NiXBoxRenderState renderState;
  NiXBoxLightManager lights;
  NiPointer<NiDynamicEffectState> effects;
  NiPointer<NiVertexColorProperty> vertexColor;
  NiPointer<NiTexturingProperty> texturing;
  std::vector<NiPointer<NiLight>> held;
};

TEST_F(NiXBoxLightManagerTest, ConstructorClearsLightingStates) {
  for (std::uint32_t state : {102u, 111u, 112u, 113u, 115u}) EXPECT_EQ(State(state), 0u) << state;
  EXPECT_FALSE(lights.IsLightingOn());
}

TEST_F(NiXBoxLightManagerTest, ReplacedColourAndEmissiveOnlyTurnLightingOff) {
  AddLight<NiDirectionalLight>();
  Draw();
  EXPECT_EQ(State(102), 1u);
  EXPECT_EQ(lights.GetEnabledLights().size(), 1u);

  // A base texture in replace mode wins over any vertex-colour setting.
  texturing->SetBaseTexture(NiNew<zov::ni::NiSourceTexture>().Get());
  texturing->applyMode = 0;
  Draw();
  EXPECT_EQ(State(102), 0u);
  EXPECT_FALSE(lights.IsLightingOn());

  // Emissive-only lighting with the emissive colour from the vertices: off as well.
  texturing->applyMode = 2;
  Draw();
  EXPECT_EQ(State(102), 1u);
  vertexColor = NiVertexColor(0, 1);
  Draw();
  EXPECT_EQ(State(102), 0u);

  // Emissive only from the material: lighting on, but no scene light counts.
  vertexColor = NiVertexColor(0, 0);
  device.calls.clear();
  Draw();
  EXPECT_EQ(State(102), 1u);
  EXPECT_TRUE(lights.GetEnabledLights().empty());
  EXPECT_TRUE(device.GetState().enabledLights.empty());
}

TEST_F(NiXBoxLightManagerTest, SourceModeSetsMaterialSources) {
  struct Case {
    std::uint32_t source, emissive, ambient, diffuse;
  };
  for (const Case& c : {Case{2, 0, 1, 1}, Case{1, 1, 0, 0}, Case{0, 0, 0, 0}, Case{2, 0, 1, 1}}) {
    vertexColor = NiVertexColor(1, c.source);
    Draw();
    EXPECT_EQ(State(113), c.emissive) << c.source;
    EXPECT_EQ(State(112), c.ambient) << c.source;
    EXPECT_EQ(State(111), c.diffuse) << c.source;
  }
  // Emissive only after source 1 drops the emissive source again.
  vertexColor = NiVertexColor(1, 1);
  Draw();
  vertexColor = NiVertexColor(0, 2);
  Draw();
  EXPECT_EQ(State(113), 0u);
}

TEST_F(NiXBoxLightManagerTest, SameEffectsChangeNoLightAndBeginFrameRedoesThem) {
  NiPointer<NiPointLight> point = AddLight<NiPointLight>();
  NiPointer<NiDirectionalLight> sun = AddLight<NiDirectionalLight>();
  Draw();
  EXPECT_EQ(device.CallsStartingWith("SetLight ").size(), 2u);
  EXPECT_EQ(device.CallsStartingWith("LightEnable").size(), 2u);
  // The device's list is by descending effect index: newest enabled first.
  EXPECT_EQ(device.GetState().enabledLights,
            (std::vector<std::uint32_t>{sun->effectIndex, point->effectIndex}));

  device.calls.clear();
  Draw();
  EXPECT_TRUE(device.calls.empty());

  // A new frame disables them; the first draw enables them again without resending.
  lights.BeginFrame();
  EXPECT_TRUE(device.GetState().enabledLights.empty());
  device.calls.clear();
  Draw();
  EXPECT_EQ(device.CallsStartingWith("SetLight ").size(), 0u);
  EXPECT_EQ(device.CallsStartingWith("LightEnable").size(), 2u);
  EXPECT_EQ(device.GetState().enabledLights.size(), 2u);

  // A moved light is refilled and sent; the other is only re-enabled.
  point->revision++;
  point->world.translation = {1.0f, 2.0f, 3.0f};
  lights.BeginFrame();
  device.calls.clear();
  Draw();
  EXPECT_EQ(device.CallsStartingWith("SetLight "),
            (std::vector<std::string>{"SetLight " + std::to_string(point->effectIndex)}));
  EXPECT_EQ(device.GetState().lights.at(point->effectIndex).position, (zov::render::xd3d::XD3DVector{1, 2, 3}));
}

TEST_F(NiXBoxLightManagerTest, LightRecords) {
  NiPointer<NiPointLight> point = AddLight<NiPointLight>(0.5f);
  point->diffuse = {1.0f, 0.5f, 0.25f};
  point->constantAttenuation = 1.0f;
  point->linearAttenuation = 0.5f;
  point->quadraticAttenuation = 0.25f;
  NiPointer<NiDirectionalLight> sun = AddLight<NiDirectionalLight>();
  sun->worldDirection = {0.0f, -1.0f, 0.0f};
  Draw();
  const auto& recorded = device.GetState().lights;
  const zov::render::xd3d::XD3DLight& p = recorded.at(point->effectIndex);
  EXPECT_EQ(p.type, 1u);
  EXPECT_EQ(p.range, std::sqrt(std::numeric_limits<float>::max()));
  EXPECT_FLOAT_EQ(p.range, 1.8446743e19f);
  EXPECT_EQ(p.attenuation0, 1.0f);
  EXPECT_EQ(p.attenuation1, 0.5f);
  EXPECT_EQ(p.attenuation2, 0.25f);
  EXPECT_EQ(p.diffuse, (zov::render::xd3d::XD3DColorValue{0.5f, 0.25f, 0.125f, 1.0f}));
  EXPECT_EQ(p.specular.a, 1.0f);
  const zov::render::xd3d::XD3DLight& d = recorded.at(sun->effectIndex);
  EXPECT_EQ(d.type, 3u);
  EXPECT_EQ(d.direction, (zov::render::xd3d::XD3DVector{0.0f, -1.0f, 0.0f}));
  EXPECT_EQ(d.position, (zov::render::xd3d::XD3DVector{}));
}

TEST_F(NiXBoxLightManagerTest, AmbientSumAndSkippedLights) {
  NiPointer<NiAmbientLight> a = AddLight<NiAmbientLight>();
  a->ambient = {0.5f, 0.5f, 0.5f};
  NiPointer<NiAmbientLight> b = AddLight<NiAmbientLight>();
  b->ambient = {0.5f, 0.5f, 0.5f};
  NiPointer<NiDirectionalLight> dim = AddLight<NiDirectionalLight>(0.005f);
  NiPointer<NiAmbientLight> dimAmbient = AddLight<NiAmbientLight>(0.005f);
  NiPointer<NiPointLight> off = AddLight<NiPointLight>();
  off->on = 0;
  effects->lights.push_back(nullptr);
  Draw();
  EXPECT_EQ(State(115), 0xFFFFFFFFu);
  EXPECT_EQ(lights.GetAmbientColor(), 0xFFFFFFFFu);
  EXPECT_TRUE(device.GetState().enabledLights.empty());
  EXPECT_TRUE(device.CallsStartingWith("SetLight ").empty());

  b->on = 0;
  lights.BeginFrame();
  Draw();
  EXPECT_EQ(State(115), 0xFF7F7F7Fu);

  // Without scene lights the ambient colour is black.
  lights.UpdateLights(nullptr);
  EXPECT_EQ(State(115), 0xFF000000u);
}

}  // namespace
