#include "effects/RechargeEffect.h"

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/GlowQuad.h"
#include "scene/NiGeometryData.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

GameObject* RechargeEffectDef::SpawnAtPlayer(LevelData& level, Owner* owner, const char* instanceName, int kind) {
  // Six kinds only: a kind past the table has no texture.
  if (kind < 0 || kind > 5 || !Textures[kind]) return nullptr;
  auto* effect = new RechargeEffect(&level, this);
  effect->SetOwner(owner);
  effect->SetName(instanceName);
  const ni::NiPoint3 at = level.Player != nullptr ? level.Player->GetTranslate() : ni::NiPoint3{};
  effect->SetTranslate(at + ni::NiPoint3{0.0f, 12.0f, 0.0f});
  effect->Build(kind);
  return effect;
}

RechargeEffect::~RechargeEffect() {
  if (billboard && quad) billboard->DetachChild(quad.Get());
  if (billboard && Node) Node->DetachChild(billboard.Get());
}

void RechargeEffect::Build(int newKind) {
  kind = newKind;
  spawnPoint = Level->Player != nullptr ? Level->Player->GetTranslate() : ni::NiPoint3{};
  auto& def = static_cast<RechargeEffectDef&>(*DefRef);
  quad = MakeGlowQuad(1.0f, true, 237, def.Textures[kind].Get());
  for (const ni::NiPointer<ni::NiProperty>& property : quad->properties) {
    if (auto* found = dynamic_cast<ni::NiAlphaProperty*>(property.Get())) alpha = found;
  }
  billboard = ni::NiNew<ni::NiBillboardNode>();
  Node->AttachChild(billboard.Get());
  material = CreateGlowMaterial();
  quad->AttachProperty(material.Get());
  billboard->AttachChild(quad.Get());
  quad->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  quad->local.translation = {};

  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateDownward(0.0f, true);
  quad->data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
  AttachNoFog(Node.Get());
  UpdateRoom();
}

bool RechargeEffect::PostUpdate() {
  const float t = Age;
  const ni::NiPoint3 player = Level->Player != nullptr ? Level->Player->GetTranslate() : spawnPoint;
  Node->local.translation = {player.x, spawnPoint.y + 3.0f * t + 12.0f, player.z};
  if (material) {
    material->alpha = std::max(0.0f, 1.0f - t / 2.0f);
    ++material->revision;
  }
  if (billboard) billboard->local.scale = std::fabs(std::sin(0.8f * t)) + 1.0f;
  Node->UpdateDownward(0.0f, true);
  // It follows the Player into other rooms: into his room, and to the stage that holds it,
  // as a moving object goes, or it would be drawn with the room it left and go with its stage.
  UpdateRoom();
  return true;
}

bool RechargeEffect::Update() {
  if (Age > 2.0f) {
    if (billboard && quad) billboard->DetachChild(quad.Get());
    if (billboard) Node->DetachChild(billboard.Get());
    quad = nullptr;
    billboard = nullptr;
    return false;
  }
  Node->UpdateDownward(Age, true);
  Age += 2.0f * TickLength;
  return true;
}

}  // namespace zov::game
