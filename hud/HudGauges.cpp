/*
 * Turns numbers sent by key into two gauges: a textured quad cut to a health fraction, and four
 * small quads that swap between two textures. SetNumber checks and stores the value and raises
 * `changed`; the next Update rebuilds what is on screen and lowers the flag. Health waits with
 * this while hidden and catches up after the show, whereas the charge pips are kept up to date
 * even then. The two also hide differently, one by alpha and the other by leaving the camera.
 */
#include "hud/HudGauges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "hud/Hud.h"
#include "hud/HudScreenPieces.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiTexturingProperty.h"

namespace zov::game {

namespace {

ni::NiPointer<ni::NiTexturingProperty> PipTexturing(Hud* hud, const char* file) {
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->applyMode = 2;
  if (ni::NiSourceTexture* texture = hud->LoadTexture(file)) {
    ni::NiTexturingProperty::MapRecord base;
    base.clampMode = 3;
    base.filterMode = 1;
    base.texture = texture;
    texturing->SetMap(ni::NiTexturingProperty::kBaseMap, base);
  }
  return texturing;
}

}  // namespace

HudHealth::HudHealth(Hud* owner) : HudElement(owner, "health") {
  quad = hud->AddScreenQuad(hud->LoadTexture("HUD\\health_bar2.nif"), width, height, x0, y0, {1.0f, 1.0f, 1.0f},
                            true, nullptr, nullptr, 1);
  if (!quad) return;
  for (const ni::NiPointer<ni::NiProperty>& property : quad->properties) {
    if (auto* found = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) {
      material = found;
      break;
    }
  }
  auto vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColor->sourceMode = 0;
  vertexColor->lightingMode = 0;
  quad->AttachProperty(vertexColor.Get());
}

void HudHealth::SetNumber(const char* key, float value) {
  if (key == nullptr || std::strcmp(key, "set") != 0 || std::isnan(value) || value == health) return;
  if (value < health) damageTimer = 0.5f;
  health = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  changed = true;
}

void HudHealth::Update() {
  if (!visible) return;
  damageTimer = std::max(0.0f, damageTimer - TickLength);
  // The flash fades with the square of the time left: 1 at 0.5, 0.25 at 0.25. Red gains it and
  // green loses it. At rest red is 0.7 at full health and reaches 1 at 0.4, while green falls off
  // below a third.
  const float d = 4.0f * damageTimer * damageTimer;
  if (material) {
    material->emissive = {std::clamp(std::min(1.2f - 0.5f * health, 1.0f) + d, 0.0f, 1.0f),
                          std::clamp(std::min(3.0f * health, 1.0f) - d, 0.0f, 1.0f), 0.0f};
    ++material->revision;
  }
  if (!changed || !quad) return;
  // Half health gives 45 degrees, so c and s are about 0.707: the right edge moves from x 141 to
  // about 122 and the top right corner drops from y 88 to about 133. The texture coordinates move
  // along, which cuts the image instead of squeezing it.
  const float a = std::numbers::pi_v<float> / 2.0f - health * std::numbers::pi_v<float> / 2.0f;
  const float c = std::cos(a), s = std::sin(a);
  quad->positions[1] = {(x0 + width * c) / 640.0f, 1.0f - (y0 + height) / 480.0f, 0.0f};
  quad->positions[2] = {(x0 + width * c) / 640.0f, 1.0f - (y0 + height * s) / 480.0f, 0.0f};
  quad->textureCoords[1].u = c;
  quad->textureCoords[2] = {c, s};
  changed = false;
}

void HudHealth::Show(bool show) {
  if (show == visible) return;
  visible = show;
  SetPolygonAlpha(quad.Get(), show ? 1.0f : 0.0f);
  // Health lost while hidden reshapes the gauge at the next tick, without a flash.
  damageTimer = 0.0f;
}

HudCharge::HudCharge(Hud* owner) : HudElement(owner, "charge") {
  ni::NiCamera* camera = hud->DefaultCamera();
  if (camera == nullptr) return;
  off = PipTexturing(hud, "HUD\\chrg_off.nif");
  on = PipTexturing(hud, "HUD\\chrg_on.nif");
  for (int i = 0; i < 4; ++i) {
    pips[i] = hud->AddScreenQuad(nullptr, 16.0f, 16.0f, kPips[i][0], kPips[i][1], {1.0f, 1.0f, 1.0f}, true, nullptr,
                                 camera, 1);
    pips[i]->AttachProperty(off.Get());
  }
}

void HudCharge::SetNumber(const char* key, float value) {
  if (key == nullptr || CaseInsensitiveCompare(key, "charge") != 0 || std::isnan(value)) return;
  const std::int32_t n = TruncateToInt(value);
  // Levels out of range are dropped, not clamped: 5 leaves the pips as they were.
  if (n < 0 || n > 4 || n == level) return;
  level = n;
  changed = true;
}

void HudCharge::Update() {
  if (!changed) return;
  for (int i = 0; i < 4; ++i) {
    if (pips[i]) pips[i]->AttachProperty(level > i ? on.Get() : off.Get());
  }
  changed = false;
}

void HudCharge::Show(bool show) {
  // Stops a repeated call from adding the pips to the camera twice.
  if (show == visible) return;
  visible = show;
  ni::NiCamera* camera = hud->DefaultCamera();
  if (camera == nullptr) return;
  for (auto& pip : pips) {
    if (!pip) continue;
    if (show) {
      camera->AddScreenPolygon(pip.Get());
    } else {
      camera->RemoveScreenPolygon(pip.Get());
    }
  }
}

}  // namespace zov::game
