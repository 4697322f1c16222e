#include "effects/RespawnEffect.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/GlowQuad.h"
#include "scene/NiGeometryData.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

GameObject* RespawnEffectDef::CreateRespawnEffect(LevelData& level, Owner* owner, const ni::NiPoint3& point,
                                                  const char* instanceName) {
  if (!Texture) return nullptr;
  auto* effect = new RespawnEffect(&level, this);
  effect->SetOwner(owner);
  effect->SetName(instanceName);
  effect->SetTranslate(point);
  effect->Init();
  return effect;
}

RespawnEffect::~RespawnEffect() {
  // Deleted early (its stage removed, the level torn down): the player must not stay hidden.
  if (playerHidden_) ShowPlayer();
  for (int i = 0; i < 2; ++i) {
    if (billboards[i] && quads[i]) billboards[i]->DetachChild(quads[i].Get());
    if (billboards[i] && Node) Node->DetachChild(billboards[i].Get());
  }
}

// The glow lets go of its own hide alone: the view from the eyes entered meanwhile, or a
// script's hide, goes on hiding the player.
void RespawnEffect::ShowPlayer() {
  if (Level->Player != nullptr) Level->Player->HoldHidden(kHiddenByRespawn, false);
  playerHidden_ = false;
}

void RespawnEffect::Init() {
  if (Level->Player != nullptr && Level->Player->Node) {
    Level->Player->HoldHidden(kHiddenByRespawn, true);
    playerHidden_ = true;
  }
  auto& def = static_cast<RespawnEffectDef&>(*DefRef);
  quads[0] = MakeGlowQuad(10.0f, false, 13, def.Texture.Get());
  for (const ni::NiPointer<ni::NiProperty>& property : quads[0]->properties) {
    if (auto* found = dynamic_cast<ni::NiAlphaProperty*>(property.Get())) alpha = found;
  }
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(quads[0].Get());
  quads[1] = dynamic_cast<ni::NiTriShape*>(clone.Get());
  for (int i = 0; i < 2; ++i) {
    billboards[i] = ni::NiNew<ni::NiBillboardNode>();
    Node->AttachChild(billboards[i].Get());
    materials[i] = CreateGlowMaterial();
  }
  for (int i = 0; i < 2; ++i) {
    if (!quads[i]) continue;
    quads[i]->AttachProperty(materials[i].Get());
    billboards[i]->AttachChild(quads[i].Get());
    quads[i]->local.translation = {};
  }
  quads[0]->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);

  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateDownward(0.0f, true);
  for (const ni::NiPointer<ni::NiTriShape>& quad : quads) {
    if (quad) quad->data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
  }
  AttachNoFog(Node.Get());
  UpdateRoom();
}

bool RespawnEffect::PostUpdate() {
  const float t = Age;
  for (const ni::NiPointer<ni::NiMaterialProperty>& material : materials) {
    if (!material) continue;
    material->alpha = std::fabs(std::sin(1.8f * t));
    ++material->revision;
  }
  if (billboards[0]) {
    ni::NiMatrix3::FromAxisAngle(billboards[0]->local.rotation, 2.66f * t, 0.0f, 0.0f, 1.0f);
    billboards[0]->local.scale = std::fabs(std::sin(1.44f * t));
  }
  if (billboards[1]) {
    ni::NiMatrix3::FromAxisAngle(billboards[1]->local.rotation, -2.66f * t, 0.0f, 0.0f, 1.0f);
    billboards[1]->local.scale = std::fabs(std::sin(1.08f * t));
  }
  return true;
}

bool RespawnEffect::Update() {
  if (Age > 1.0f) ShowPlayer();
  if (Age <= 1.75f) {
    Age += 2.0f * TickLength;
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    if (billboards[i] && quads[i]) billboards[i]->DetachChild(quads[i].Get());
    quads[i] = nullptr;
  }
  if (billboards[0]) Node->DetachChild(billboards[0].Get());
  billboards[0] = nullptr;
  return false;
}

}  // namespace zov::game
