#pragma once
#include <cstdint>
#include <vector>

#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPointer.h"
#include "scene/NiRendererData.h"

namespace zov::ni {
class NiDynamicEffectState;
class NiLight;
class NiTexturingProperty;
class NiVertexColorProperty;
}  // namespace zov::ni

namespace zov::render::nixbox {

class NiXBoxRenderState;

// Gives each draw its lighting: device lighting on or off, which vertex colours feed the
// material, which scene lights are enabled on the device, and the ambient colour.
class NiXBoxLightManager {
 public:
  // The device light filled from a scene light, hung on the light.
  class LightData : public ni::NiLightRendererData {
   public:
    explicit LightData(std::uint32_t effectIndex) : effectIndex(effectIndex) {}
    // Refills the record when the light's revision moved; true when it did.
    bool Update(const ni::NiLight& light);

    xd3d::XD3DLight record;
    std::uint32_t revision = 0;
    std::uint32_t effectIndex;
  };

  NiXBoxLightManager(xd3d::XD3DDevice* device, NiXBoxRenderState* renderState);
  NiXBoxLightManager(const NiXBoxLightManager&) = delete;
  NiXBoxLightManager& operator=(const NiXBoxLightManager&) = delete;
  ~NiXBoxLightManager();

  // Disables the lights, so the frame's first draw updates them again.
  void BeginFrame();
  void SetLights(ni::NiDynamicEffectState* effects, const ni::NiTexturingProperty* texturing,
                 const ni::NiVertexColorProperty* vertexColor);
  void UpdateLights(ni::NiDynamicEffectState* effects);

  bool IsLightingOn() const { return lightingOn_ != 0; }
  std::uint32_t GetAmbientColor() const { return lastAmbient_; }
  // Most recently enabled first.
  const std::vector<ni::NiPointer<ni::NiLight>>& GetEnabledLights() const { return enabledLights_; }

 private:
  void SetState(std::uint32_t state, std::uint32_t value);
  void TurnLightingOff();
  void DisableLights();

  xd3d::XD3DDevice* device_;
  NiXBoxRenderState* renderState_;
  std::vector<ni::NiPointer<ni::NiLight>> enabledLights_;
  const ni::NiDynamicEffectState* lastEffects_ = nullptr;  // compared, never followed
  std::uint8_t lastUseLights_ = 0;
  std::uint8_t lightingOn_ = 0;
  std::uint8_t useLights_ = 0;
  std::uint32_t lastSourceMode_ = 0;
  std::uint32_t lastAmbient_ = 0;
};

}  // namespace zov::render::nixbox
