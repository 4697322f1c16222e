/*
 * Translates the scene's lights and vertex colour settings into device lights and render states,
 * writing mostly on change. SetLights picks the colour sources, switches lighting, and calls
 * UpdateLights when the effect state or the use of lights differs from the last call. UpdateLights
 * rebuilds the enabled set, sends changed light records and sums ambient lights into one colour.
 * BeginFrame forgets the last effect state, so that edited lights are looked at again.
 */
#include "render/nixbox/NiXBoxLightManager.h"

#include <cmath>
#include <limits>

#include "render/nixbox/ColorBits.h"
#include "render/nixbox/NiXBoxRenderState.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiLight.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"

namespace zov::render::nixbox {

namespace {

constexpr std::uint32_t kLighting = 102;
constexpr std::uint32_t kDiffuseSource = 111;
constexpr std::uint32_t kAmbientSource = 112;
constexpr std::uint32_t kEmissiveSource = 113;
constexpr std::uint32_t kAmbient = 115;

// Alpha stays 1 whatever the dimmer, and channels may exceed 1 because nothing is clamped.
xd3d::XD3DColorValue Scaled(const ni::NiColor& color, float dimmer) {
  const double d = dimmer;
  return {static_cast<float>(color.r * d), static_cast<float>(color.g * d), static_cast<float>(color.b * d), 1.0f};
}

}  // namespace

// Rebuilds the device record only when the light's revision has moved, and returns true when the
// caller must send it to the device. The record is reset first so that no field of an earlier
// state survives.
bool NiXBoxLightManager::LightData::Update(const ni::NiLight& light) {
  if (light.revision == revision) return false;
  revision = light.revision;
  record = xd3d::XD3DLight{};
  switch (light.GetEffectType()) {
    case 1: {
      const ni::NiPoint3& d = static_cast<const ni::NiDirectionalLight&>(light).worldDirection;
      record.type = xd3d::kLightDirectional;
      record.direction = {d.x, d.y, d.z};
      break;
    }
    case 2: {
      const auto& point = static_cast<const ni::NiPointLight&>(light);
      const ni::NiPoint3& p = light.world.translation;
      record.type = xd3d::kLightPoint;
      record.position = {p.x, p.y, p.z};
      record.attenuation0 = point.constantAttenuation;
      record.attenuation1 = point.linearAttenuation;
      record.attenuation2 = point.quadraticAttenuation;
      // No range limit: the square root of the largest float.
      record.range = std::sqrt(std::numeric_limits<float>::max());
      break;
    }
    default:
      record.type = 0;
      break;
  }
  record.diffuse = Scaled(light.diffuse, light.dimmer);
  record.specular = Scaled(light.specular, light.dimmer);
  record.ambient = Scaled(light.ambient, light.dimmer);
  return true;
}

// Later calls skip states they remember as already set, so the five states start from known values
// here.
NiXBoxLightManager::NiXBoxLightManager(xd3d::XD3DDevice* device, NiXBoxRenderState* renderState)
    : device_(device), renderState_(renderState) {
  SetState(kAmbient, 0);
  SetState(kLighting, 0);
  SetState(kEmissiveSource, 0);
  SetState(kAmbientSource, 0);
  SetState(kDiffuseSource, 0);
}

NiXBoxLightManager::~NiXBoxLightManager() = default;

void NiXBoxLightManager::SetState(std::uint32_t state, std::uint32_t value) {
  renderState_->SetDeferredRenderState(state, value, state == kLighting ? 0x1200 : 0x1000);
}

// Only the lighting switch changes. Enabled lights and the remembered effect state stay, so
// turning lighting on again for the same effects needs no new light setup.
void NiXBoxLightManager::TurnLightingOff() {
  if (!lightingOn_) return;
  SetState(kLighting, 0);
  lightingOn_ = 0;
}

void NiXBoxLightManager::DisableLights() {
  for (const ni::NiPointer<ni::NiLight>& light : enabledLights_) device_->LightEnable(light->effectIndex, false);
  enabledLights_.clear();
}

void NiXBoxLightManager::BeginFrame() {
  DisableLights();
  // Within a frame an unchanged effects pointer skips UpdateLights; clearing it makes the next
  // non-null one count as new.
  lastEffects_ = nullptr;
}

void NiXBoxLightManager::SetLights(ni::NiDynamicEffectState* effects, const ni::NiTexturingProperty* texturing,
                                   const ni::NiVertexColorProperty* vertexColor) {
  if (texturing && texturing->HasMap(ni::NiTexturingProperty::kBaseMap) &&
      texturing->maps[ni::NiTexturingProperty::kBaseMap].texture && texturing->applyMode == 0) {
    TurnLightingOff();  // the texture replaces the colour
    return;
  }
  const std::uint32_t source = vertexColor ? vertexColor->sourceMode : 0;
  // Without a vertex colour property, the material supplies the colours and lights are used.
  const std::uint32_t lightingMode = vertexColor ? vertexColor->lightingMode : 1;
  if (lightingMode == 0) {  // emissive only
    // Sources 0 and 2 pass this test; source 1 does not, since emissive light taken from the
    // vertex colour alone is just the vertex colour, which needs no lighting.
    if (source & ~2u) {
      TurnLightingOff();
      return;
    }
    useLights_ = 0;
    // Source 2 already has its emissive source at 0, so only source 1 needs undoing. The states
    // then equal those of mode 0, which is what gets remembered.
    if (lastSourceMode_ == 1) {
      SetState(kEmissiveSource, 0);
      lastSourceMode_ = 0;
    }
  } else {
    if (source != lastSourceMode_) {
      switch (source) {
        case 0:
          SetState(kEmissiveSource, 0);
          SetState(kAmbientSource, 0);
          SetState(kDiffuseSource, 0);
          break;
        case 1:  // emissive from the vertex colour
          SetState(kEmissiveSource, 1);
          SetState(kAmbientSource, 0);
          SetState(kDiffuseSource, 0);
          break;
        case 2:  // ambient and diffuse from the vertex colour
          SetState(kEmissiveSource, 0);
          SetState(kAmbientSource, 1);
          SetState(kDiffuseSource, 1);
          break;
        default:
          break;
      }
      lastSourceMode_ = source;
    }
    useLights_ = 1;
  }
  if (!lightingOn_) {
    SetState(kLighting, 1);
    lightingOn_ = 1;
  }
  if (effects == lastEffects_ && useLights_ == lastUseLights_) return;
  UpdateLights(effects);
  lastEffects_ = effects;
  lastUseLights_ = useLights_;
}

// With lights unused or no effects, this still disables the old lights and sets the ambient colour
// to black.
void NiXBoxLightManager::UpdateLights(ni::NiDynamicEffectState* effects) {
  DisableLights();
  float ambient[3] = {0.0f, 0.0f, 0.0f};
  if (useLights_ && effects) {
    for (ni::NiLight* light : effects->lights) {
      if (!light || !light->on || light->dimmer < 0.01f) continue;
      // Ambient lights take no device light; they add up in the single global ambient colour.
      if (light->GetEffectType() == 0) {
        ambient[0] += light->dimmer * light->ambient.r;
        ambient[1] += light->dimmer * light->ambient.g;
        ambient[2] += light->dimmer * light->ambient.b;
        continue;
      }
      auto* data = dynamic_cast<LightData*>(light->rendererData.get());
      // The render data is missing or of another type, so it is replaced, and the record is sent
      // without asking whether it changed.
      if (!data) {
        auto made = std::make_unique<LightData>(light->effectIndex);
        data = made.get();
        light->rendererData = std::move(made);
        data->Update(*light);
        device_->SetLight(data->effectIndex, data->record);
      } else if (data->Update(*light)) {
        device_->SetLight(data->effectIndex, data->record);
      }
      device_->LightEnable(data->effectIndex, true);
      enabledLights_.insert(enabledLights_.begin(), ni::NiPointer<ni::NiLight>(light));
    }
  }
  // Red is packed as computed; green and blue keep their lower 8 bits.
  const auto r = static_cast<std::uint32_t>(ChannelTimes255(ambient[0]));
  const auto g = static_cast<std::uint32_t>(ChannelTimes255(ambient[1])) & 0xFF;
  const auto b = static_cast<std::uint32_t>(ChannelTimes255(ambient[2])) & 0xFF;
  // Sums above 1 wrap instead of saturating: 1.2 becomes 306 (0x132), and 0x32 remains. For red
  // the extra bit falls into the alpha byte, which is already full.
  const std::uint32_t color = 0xFF000000u | r << 16 | g << 8 | b;
  if (color != lastAmbient_) {
    SetState(kAmbient, color);
    lastAmbient_ = color;
  }
}

}  // namespace zov::render::nixbox
