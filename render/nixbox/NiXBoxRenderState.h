#pragma once
#include <cstdint>

#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRendererData.h"

namespace zov::ni {
class NiMaterialProperty;
class NiPropertyState;
class NiStencilProperty;
}  // namespace zov::ni

namespace zov::render::nixbox {

// The renderer's cache in front of the device: every render state, stage state, texture
// and shader it sends is remembered, and a value equal to the remembered one is not sent
// again. It also turns a draw's render-state properties into Xbox render states.
class NiXBoxRenderState {
 public:
  // A value the cache has never seen; 0x7FFFFFFF is no value the renderer sends.
  static constexpr std::uint32_t kUnknown = 0x7FFFFFFF;
  // Addresses of the executable's tables of the states the device starts with: render
  // states 57 to 165 (u32 each) and the 32 texture-stage states (u32 each).
  static constexpr std::uint32_t kRenderStateTable = 0x2D84BC;
  static constexpr std::uint32_t kStageStateTable = 0x2D8358;

  // The device material filled from a NiMaterialProperty, hung on the property.
  class MaterialData : public ni::NiPropertyRendererData {
   public:
    xd3d::XD3DMaterial material;
    std::uint32_t revision = 0;
  };

  explicit NiXBoxRenderState(xd3d::XD3DDevice* device);
  NiXBoxRenderState(const NiXBoxRenderState&) = delete;
  NiXBoxRenderState& operator=(const NiXBoxRenderState&) = delete;

  void InitRenderStates();
  // Forgets the last alpha and fog properties, so the frame's first draw applies them.
  void BeginFrame();

  // Through the device's SetRenderState (z bias expanded).
  void SetRenderState(std::uint32_t state, std::uint32_t value);
  // Stored straight into the device's array. The change mask is kept for callers that
  // name the parts of the pipeline a state touches; nothing reads it.
  void SetDeferredRenderState(std::uint32_t state, std::uint32_t value, std::uint32_t changeMask = 0);
  void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value,
                            std::uint32_t changeMask = 0);
  void SetTexture(std::uint32_t stage, xd3d::XD3DResource* texture);
  void SetPixelShader(std::uint32_t handle);
  void SetVertexShader(std::uint32_t fvf);
  void SetVertexBlend(std::uint32_t weights);
  // True (and normals normalized) when the scale is not within 1 +- 0.01.
  bool SetWorldScale(float scale);
  // Near and far planes of the camera, for fog.
  void SetFogPlanes(float nearPlane, float farPlane);

  void UpdateProperties(const ni::NiPropertyState& state);
  void ApplyPassAlpha(ni::NiAlphaProperty* property);
  void ApplyFog(ni::NiFogProperty* property);
  void ApplyStencil(ni::NiStencilProperty* property);
  void ApplyMaterial(ni::NiMaterialProperty* property);

  std::uint32_t GetCapabilityFlags() const { return 27; }
  bool IsWBufferAllowed() const { return false; }
  std::uint32_t GetRenderState(std::uint32_t state) const;
  std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t state) const;
  const MaterialData* GetCurrentMaterial() const { return currentMaterial_; }

 private:
  // Through the device's SetRenderStateSimple.
  void SetRenderStateSimple(std::uint32_t state, std::uint32_t value);
  // True when the value differs from the remembered one, which it then replaces.
  bool Remember(std::uint32_t state, std::uint32_t value);

  xd3d::XD3DDevice* device_;
  std::uint32_t renderStates_[xd3d::kRenderStateCount];
  std::uint32_t stageStates_[xd3d::kStageCount][xd3d::kStageStateCount];
  std::uint32_t pixelShader_ = kUnknown;
  std::uint32_t vertexShader_ = kUnknown;
  // Remembered by serial too: a freed texture's address may come back as a new texture.
  xd3d::XD3DResource* textures_[xd3d::kStageCount] = {};
  std::uint64_t textureSerials_[xd3d::kStageCount] = {};

  std::uint32_t lastCullMode_ = 0x900;
  std::uint32_t lastFogColor_ = 0;
  float fogNear_ = 0.0f;
  float fogFar_ = 0.0f;
  float fogRange_ = 0.0f;
  // Held, so that a freed property's address cannot come back as a new property taken
  // for the one already applied.
  ni::NiPointer<ni::NiAlphaProperty> lastAlpha_;
  ni::NiPointer<ni::NiFogProperty> lastFog_;
  std::uint8_t lastWireframe_ = 0;
  std::uint8_t lastShade_ = 0;
  std::uint8_t lastDither_ = 0;
  std::uint8_t lastSpecular_ = 0;
  std::uint8_t lastZTest_ = 0;
  std::uint8_t lastZWrite_ = 0;
  std::uint8_t stencilActive_ = 0;
  std::uint8_t worldScaleFlag_ = 0;
  MaterialData* currentMaterial_ = nullptr;
  std::uint8_t materialChanged_ = 0;
};

}  // namespace zov::render::nixbox
