#include "render/nixbox/NiXBoxRenderState.h"

#include <algorithm>
#include <bit>

#include "gamedata/XbeImage.h"
#include "render/nixbox/ColorBits.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"

namespace zov::render::nixbox {

namespace {

using xd3d::kRenderStateCount;
using xd3d::kStageCount;
using xd3d::kStageStateCount;

constexpr std::uint32_t kVertexBlend[5] = {0, 1, 1, 5, 5};
// By NiAlphaProperty blend mode: one, zero, source colour, inverse source colour,
// destination colour, inverse destination colour, source alpha, inverse source alpha,
// destination alpha, inverse destination alpha, saturated source alpha.
constexpr std::uint32_t kBlendFactor[11] = {1, 0, 0x300, 0x301, 0x306, 0x307, 0x302, 0x303, 0x304, 0x305, 0x308};
// By NiAlphaProperty test mode: always, less, equal, less-equal, greater, not-equal,
// greater-equal, never.
constexpr std::uint32_t kAlphaTest[8] = {0x207, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x200};
// By NiStencilProperty action: keep, zero, replace, increment, decrement, invert.
constexpr std::uint32_t kStencilAction[6] = {0x1E00, 0, 0x1E01, 0x1E02, 0x1E03, 0x150A};
// By the low two bits of the stencil property's draw mode; 0 draws both sides.
constexpr std::uint32_t kCullMode[4] = {0x900, 0x900, 0x901, 0};

// The property of a slot when it is of the expected class, else null.
template <class T>
T* PropertyOf(const ni::NiPropertyState& state, std::uint32_t index, std::string_view className) {
  ni::NiProperty* property = state.properties[index].Get();
  return property && property->GetClassName() == className ? static_cast<T*>(property) : nullptr;
}

std::uint16_t FlagsOf(const ni::NiPropertyState& state, std::uint32_t index) {
  const ni::NiProperty* property = state.properties[index].Get();
  return property ? property->flags : 0;
}

}  // namespace

NiXBoxRenderState::NiXBoxRenderState(xd3d::XD3DDevice* device) : device_(device) {
  std::fill(std::begin(renderStates_), std::end(renderStates_), kUnknown);
  for (auto& stage : stageStates_) std::fill(std::begin(stage), std::end(stage), kUnknown);
  InitRenderStates();
}

void NiXBoxRenderState::InitRenderStates() {
  const platform::XbeImage& xbe = platform::GetXbeImage();
  for (std::uint32_t s = 57; s < kRenderStateCount; ++s) {
    renderStates_[s] = xbe.U32At(kRenderStateTable + 4 * (s - 57));
  }
  pixelShader_ = 0;
  vertexShader_ = 2;
  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    for (std::uint32_t j = 0; j < kStageStateCount; ++j) {
      std::uint32_t value = xbe.U32At(kStageStateTable + 4 * j);
      if (j == xd3d::kTssTexCoordIndex) {
        value = stage;
      } else if (stage > 0 && (j == xd3d::kTssColorOp || j == xd3d::kTssAlphaOp)) {
        value = 1;  // disable
      }
      stageStates_[stage][j] = value;
    }
  }
  std::fill(std::begin(textures_), std::end(textures_), nullptr);
  std::fill(std::begin(textureSerials_), std::end(textureSerials_), 0);

  ApplyMaterial(static_cast<ni::NiMaterialProperty*>(ni::NiPropertyState::GetDefaultProperty(3)));
  materialChanged_ = 1;

  // Culls clockwise triangles against the device's clockwise front face: the outward faces
  // of a closed mesh, wound counter-clockwise, are counter-clockwise on screen too.
  SetRenderState(147, 0x900);
  SetRenderState(152, 0);
  SetRenderState(139, 0x1B02);  // solid fill
  SetRenderStateSimple(66, 0x1D01);  // Gouraud
  SetRenderStateSimple(59, 0);
  SetRenderStateSimple(62, 0x302);
  SetRenderStateSimple(63, 0x303);
  SetRenderStateSimple(60, 0);
  SetRenderStateSimple(58, 0x207);
  SetRenderStateSimple(61, 0);
  SetRenderStateSimple(57, 0x207);
  SetRenderStateSimple(64, 0);
  SetRenderStateSimple(65, 0);
  SetDeferredRenderState(103, 0);
  SetDeferredRenderState(92, 0);
  SetDeferredRenderState(93, 3);
  SetDeferredRenderState(97, 0);
  SetRenderState(138, 0);
  SetRenderState(142, 0);
  SetRenderState(143, 1);
  SetDeferredRenderState(105, 1);
}

void NiXBoxRenderState::BeginFrame() {
  lastAlpha_ = nullptr;
  lastFog_ = nullptr;
}

bool NiXBoxRenderState::Remember(std::uint32_t state, std::uint32_t value) {
  if (state >= kRenderStateCount || renderStates_[state] == value) return false;
  renderStates_[state] = value;
  return true;
}

void NiXBoxRenderState::SetRenderState(std::uint32_t state, std::uint32_t value) {
  if (Remember(state, value)) device_->SetRenderState(state, value);
}

void NiXBoxRenderState::SetRenderStateSimple(std::uint32_t state, std::uint32_t value) {
  if (Remember(state, value)) device_->SetRenderStateSimple(state, value);
}

void NiXBoxRenderState::SetDeferredRenderState(std::uint32_t state, std::uint32_t value, std::uint32_t) {
  if (Remember(state, value)) device_->StoreRenderState(state, value);
}

void NiXBoxRenderState::SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value,
                                             std::uint32_t) {
  if (stage >= kStageCount || state >= kStageStateCount || stageStates_[stage][state] == value) return;
  stageStates_[stage][state] = value;
  device_->StoreTextureStageState(stage, state, value);
}

void NiXBoxRenderState::SetTexture(std::uint32_t stage, xd3d::XD3DResource* texture) {
  if (stage >= kStageCount) return;
  const std::uint64_t serial = texture ? texture->serial : 0;
  if (textures_[stage] == texture && textureSerials_[stage] == serial) return;
  textures_[stage] = texture;
  textureSerials_[stage] = serial;
  device_->SetTexture(stage, texture);
}

void NiXBoxRenderState::SetPixelShader(std::uint32_t handle) {
  if (pixelShader_ == handle) return;
  pixelShader_ = handle;
  device_->SetPixelShader(handle);
}

void NiXBoxRenderState::SetVertexShader(std::uint32_t fvf) {
  if (vertexShader_ == fvf) return;
  vertexShader_ = fvf;
  device_->SetVertexShader(fvf);
}

void NiXBoxRenderState::SetVertexBlend(std::uint32_t weights) {
  SetRenderState(137, weights < 5 ? kVertexBlend[weights] : 4);
}

bool NiXBoxRenderState::SetWorldScale(float scale) {
  const std::uint8_t flag = (scale < 0.99f || scale > 1.01f) ? 1 : 0;
  if (flag != worldScaleFlag_) {
    SetRenderState(142, flag);  // normalize normals
    worldScaleFlag_ = flag;
  }
  return flag != 0;
}

void NiXBoxRenderState::SetFogPlanes(float nearPlane, float farPlane) {
  fogNear_ = nearPlane;
  fogFar_ = farPlane;
  fogRange_ = farPlane - nearPlane;
}

std::uint32_t NiXBoxRenderState::GetRenderState(std::uint32_t state) const {
  return state < kRenderStateCount ? renderStates_[state] : kUnknown;
}

std::uint32_t NiXBoxRenderState::GetTextureStageState(std::uint32_t stage, std::uint32_t state) const {
  return stage < kStageCount && state < kStageStateCount ? stageStates_[stage][state] : kUnknown;
}

void NiXBoxRenderState::UpdateProperties(const ni::NiPropertyState& state) {
  const std::uint8_t wireframe = FlagsOf(state, 10) & 1;
  if (wireframe != lastWireframe_) {
    SetRenderState(139, wireframe ? 0x1B01 : 0x1B02);
    lastWireframe_ = wireframe;
  }
  const std::uint8_t shade = FlagsOf(state, 5) & 1;
  if (shade != lastShade_) {
    SetRenderStateSimple(66, 0x1D00 + shade);  // flat or Gouraud
    lastShade_ = shade;
  }

  ApplyPassAlpha(PropertyOf<ni::NiAlphaProperty>(state, 0, "NiAlphaProperty"));

  const std::uint16_t zFlags = FlagsOf(state, 11);
  const std::uint8_t zTest = zFlags & 1;
  const std::uint8_t zWrite = (zFlags >> 1) & 1;
  if (zTest != lastZTest_) {
    SetRenderStateSimple(57, zTest ? 0x203 : 0x207);  // less-equal or always
    lastZTest_ = zTest;
  }
  if (zWrite != lastZWrite_) {
    SetRenderStateSimple(64, zWrite);
    lastZWrite_ = zWrite;
  }

  ni::NiFogProperty* fog = PropertyOf<ni::NiFogProperty>(state, 2, "NiFogProperty");
  ApplyFog(fog);
  if (fog) {
    const std::uint32_t color = 0xFF000000u | static_cast<std::uint32_t>(ChannelTimes255(fog->color.r)) << 16 |
                                static_cast<std::uint32_t>(ChannelTimes255(fog->color.g)) << 8 |
                                static_cast<std::uint32_t>(ChannelTimes255(fog->color.b));
    if (color != lastFogColor_) {
      SetRenderState(138, color);
      lastFogColor_ = color;
    }
  }

  const std::uint8_t dither = FlagsOf(state, 1) & 1;
  if (dither != lastDither_) {
    SetRenderStateSimple(65, dither);
    lastDither_ = dither;
  }
  const std::uint8_t specular = FlagsOf(state, 6) & 1;
  if (specular != lastSpecular_) {
    SetDeferredRenderState(103, specular);
    lastSpecular_ = specular;
  }

  ApplyStencil(PropertyOf<ni::NiStencilProperty>(state, 7, "NiStencilProperty"));
  if (ni::NiMaterialProperty* material = PropertyOf<ni::NiMaterialProperty>(state, 3, "NiMaterialProperty")) {
    ApplyMaterial(material);
  }
  if (materialChanged_) {
    materialChanged_ = 0;
    if (currentMaterial_) device_->SetMaterial(currentMaterial_->material);
  }
}

void NiXBoxRenderState::ApplyPassAlpha(ni::NiAlphaProperty* property) {
  if (property == lastAlpha_) return;
  lastAlpha_ = property;
  if (!property) return;
  const std::uint16_t flags = property->flags;
  if (flags & 1) {
    SetRenderStateSimple(59, 1);
    SetRenderStateSimple(62, kBlendFactor[std::min((flags >> 1) & 15, 10)]);
    SetRenderStateSimple(63, kBlendFactor[std::min((flags >> 5) & 15, 10)]);
  } else {
    SetRenderStateSimple(59, 0);
  }
  if (flags & 0x200) {
    SetRenderStateSimple(60, 1);
    SetRenderStateSimple(58, kAlphaTest[(flags >> 10) & 7]);
    SetRenderStateSimple(61, property->testReference);
  } else {
    SetRenderStateSimple(60, 0);
  }
}

void NiXBoxRenderState::ApplyFog(ni::NiFogProperty* property) {
  if (property == lastFog_) return;
  lastFog_ = property;
  if (!property) return;
  const std::uint16_t flags = property->flags;
  if (!(flags & 2)) {
    SetDeferredRenderState(92, 0);
    return;
  }
  SetDeferredRenderState(92, 1);
  const float depth = static_cast<float>(fogRange_ * property->depth);
  SetDeferredRenderState(96, std::bit_cast<std::uint32_t>(1.0f / depth));     // density
  SetDeferredRenderState(94, std::bit_cast<std::uint32_t>(fogFar_ - depth));  // start
  SetDeferredRenderState(95, std::bit_cast<std::uint32_t>(fogFar_));          // end
  switch (flags & 0x18) {
    case 0:  // linear, by depth
      SetDeferredRenderState(93, 3);
      SetDeferredRenderState(97, 0);
      break;
    case 8:  // exponential, by range
      SetDeferredRenderState(93, 1);
      SetDeferredRenderState(97, 1);
      break;
    default:
      break;
  }
}

void NiXBoxRenderState::ApplyStencil(ni::NiStencilProperty* property) {
  if (!property) return;
  if (property->enabled) {
    stencilActive_ = 1;
    SetRenderState(144, 1);
    SetRenderStateSimple(70, 0x200 + (property->function & 7));
    SetRenderStateSimple(71, property->reference);
    SetRenderStateSimple(72, property->mask);
    SetRenderState(145, kStencilAction[std::min<std::uint32_t>(property->failAction, 5)]);
    SetRenderStateSimple(68, kStencilAction[std::min<std::uint32_t>(property->depthFailAction, 5)]);
    SetRenderStateSimple(69, kStencilAction[std::min<std::uint32_t>(property->passAction, 5)]);
  } else if (stencilActive_) {
    stencilActive_ = 0;
    SetRenderState(144, 0);
  }
  const std::uint32_t cull = kCullMode[property->drawMode & 3];
  if (cull != lastCullMode_) {
    lastCullMode_ = cull;
    SetRenderState(147, cull);
  }
}

void NiXBoxRenderState::ApplyMaterial(ni::NiMaterialProperty* property) {
  if (!property) return;
  auto fill = [property](MaterialData& data) {
    data.material.diffuse = {property->diffuse.r, property->diffuse.g, property->diffuse.b, property->alpha};
    data.material.ambient = {property->ambient.r, property->ambient.g, property->ambient.b, property->alpha};
    data.material.specular = {property->specular.r, property->specular.g, property->specular.b, property->alpha};
    data.material.emissive = {property->emissive.r, property->emissive.g, property->emissive.b, property->alpha};
    data.material.power = property->shininess;
    data.revision = property->revision;
  };
  auto* data = dynamic_cast<MaterialData*>(property->rendererData.get());
  if (!data) {
    auto made = std::make_unique<MaterialData>();
    if (made->revision != property->revision) fill(*made);
    data = made.get();
    property->rendererData = std::move(made);
    materialChanged_ = 1;
  }
  if (data->revision != property->revision) {
    fill(*data);
    materialChanged_ = 1;
  }
  if (data != currentMaterial_) {
    currentMaterial_ = data;
    materialChanged_ = 1;
  }
}

}  // namespace zov::render::nixbox
