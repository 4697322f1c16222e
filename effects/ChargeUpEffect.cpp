#include "effects/ChargeUpEffect.h"

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "hud/Hud.h"
#include "shell/LogicalScreen.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

GameObject* ChargeUpEffectDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& point, int chargeLevel,
                                     const char* instanceName) {
  if (!Textures[0] || !Textures[1]) return nullptr;
  SpawnPoint = point;
  // Four slots: a level outside 1 to 4 flies to the nearest one.
  Slot = static_cast<std::uint8_t>(std::clamp(chargeLevel - 1, 0, 3));
  auto* effect = new ChargeUpEffect(&level, this);
  effect->SetOwner(owner);
  effect->SetName(instanceName);
  effect->Init();
  return effect;
}

ChargeUpEffect::~ChargeUpEffect() {
  if (camera && polygon) camera->RemoveScreenPolygon(polygon.Get());
}

void ChargeUpEffect::WriteCorners(float s) {
  const float x0 = x - s / 1280.0f;
  const float x1 = x0 + s / 640.0f;
  const float y1 = y + s / 960.0f;
  const float y0 = y1 - s / 480.0f;
  polygon->positions[0] = {x0, y0, 0.0f};
  polygon->positions[1] = {x1, y0, 0.0f};
  polygon->positions[2] = {x1, y1, 0.0f};
  polygon->positions[3] = {x0, y1, 0.0f};
}

void ChargeUpEffect::Init() {
  auto& def = static_cast<ChargeUpEffectDef&>(*DefRef);
  slot = def.Slot;
  ni::NiCamera* view = Level->CameraRef ? Level->CameraRef->GetNiCamera() : nullptr;
  if (view == nullptr) return;
  view->WorldToScreen(def.SpawnPoint, x, y);
  // The icon flies to the charge pips, which keep their place at the left edge of a screen
  // wider than 4:3. It is left-anchored as they are, so its point, its targets and its size
  // are all in 640 x 480 units from the left edge; the projected point, a fraction of the
  // whole wide screen, is brought into those units.
  x *= static_cast<float>(app::LogicalScreenWidth) / 640.0f;

  const ni::NiPoint3 corners[4] = {};
  const ni::NiTexCoord uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  polygon = ni::NiNew<ni::NiScreenPolygon>(std::uint16_t{4}, corners, uv, nullptr);
  polygon->anchor = ni::NiScreenPolygon::kAnchorLeft;
  WriteCorners(size);
  polygon->AttachProperty(MakeTexturingProperty(def.Textures[0].Get()).Get());
  material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = material->diffuse = material->specular = material->emissive = {0.8f, 0.8f, 1.0f};
  material->shininess = 0.0f;
  material->alpha = 1.0f;
  polygon->AttachProperty(material.Get());
  ni::NiPointer<ni::NiAlphaProperty> blend = ni::NiNew<ni::NiAlphaProperty>();
  blend->flags = 13;
  polygon->AttachProperty(blend.Get());
  camera = view;
  camera->AddScreenPolygon(polygon.Get());
}

bool ChargeUpEffect::Update() {
  const float tx = kTargets[slot][0];
  const float ty = kTargets[slot][1];
  if (x > tx + 0.01f) {
    x -= (x - tx) * 0.1f;
    y -= (y - ty) * 0.1f;
    if (polygon) WriteCorners(std::fabs(std::cos(3.3f * Age)) * 256.0f);
    Age += TickLength;
    return true;
  }
  if (camera && polygon) camera->RemoveScreenPolygon(polygon.Get());
  polygon = nullptr;
  camera = nullptr;
  if (Level->HudRef) Level->HudRef->SendNumber("charge", "charge", static_cast<float>(slot + 1));
  return false;
}

}  // namespace zov::game
