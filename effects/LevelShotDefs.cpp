// The level's makers of shot definitions and its hit splash, which reach the effect
// definitions.
#include "effects/EffectDefs.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/FlareDef.h"
#include "effects/ProjectileDef.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

template <class T>
T* AddLaserKind(LevelData& level, const char* name) {
  if (level.Defs == nullptr) return nullptr;
  auto def = std::make_unique<T>(name != nullptr ? name : "");
  DefLibrary::DefList extra;
  def->SetUpDefaults(&level, extra);
  T* made = def.get();
  level.Defs->Add(std::move(def));
  for (std::unique_ptr<Def>& other : extra) level.Defs->Add(std::move(other));
  return made;
}

}  // namespace

LaserDef* LevelData::AddLaserDef(const char* name) { return AddLaserKind<LaserDef>(*this, name); }

RailDef* LevelData::AddRailDef(const char* name) { return AddLaserKind<RailDef>(*this, name); }

FlareDef* LevelData::AddFlareDef(const char* name, const char* effectNode) {
  if (Defs == nullptr) return nullptr;
  auto def = std::make_unique<FlareDef>(name != nullptr ? name : "");
  def->PresetSize = 0.1f;
  def->LiveSize = 0.1f;
  def->EffectNode = effectNode != nullptr ? FindEffectNode(effectNode) : nullptr;
  FlareDef* made = def.get();
  Defs->Add(std::move(def));
  return made;
}

SpriteEmitterDef* LevelData::AddParticlesDef(const char* texture, float size, float a, float b) {
  if (Defs == nullptr) return nullptr;
  std::unique_ptr<SpriteEmitterDef> def = SpriteEmitterDef::Create();
  def->Name = "Particles";
  def->SetTexture(texture, this);
  for (const EmitterParam& record :
       {EmitterParam::Make(0, 20.0f, 150.0f), EmitterParam::Make(2, a, b), EmitterParam::Make(3, 0.0f, 0.15f),
        EmitterParam::Make(5, 0.0f, 0.0f), EmitterParam::Make(7, 40), EmitterParam::Make(8, 2.0f),
        EmitterParam::Make(9, 10.0f), EmitterParam::Make(16, 1), EmitterParam::Make(18, size),
        EmitterParam::Make(21, 1)}) {
    EmitterDef::ApplyParameter(*def, record, this);
  }
  SpriteEmitterDef* made = def.get();
  Defs->Add(std::move(def));
  return made;
}

void LevelData::SpawnSplash(const char* defName, const ni::NiPoint3& point, const ni::NiPoint3& direction) {
  Def* def = Defs != nullptr && defName != nullptr ? Defs->Find(defName) : nullptr;
  auto* splash = dynamic_cast<SplashDef*>(def);
  if (splash == nullptr) return;
  ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  GameObject* object = splash->SpawnFacingForward(*this, this, point - direction * 0.02f, up, "Splashive");
  // A SplashDef makes a Splash: its node takes the scale an impact's SetScale would set.
  if (object != nullptr && object->Node) object->Node->local.scale = 2.0f;
}

}  // namespace zov::game
