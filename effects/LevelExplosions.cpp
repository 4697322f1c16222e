// The level's explosion and spark operations, which reach the effect definitions.
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/ExplosionDef.h"
#include "script/TriggerManager.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

ExplosionDef* LevelExplosionDef(const LevelData& level) {
  return level.Defs != nullptr ? dynamic_cast<ExplosionDef*>(level.Defs->Cached[0]) : nullptr;
}

void ExplodeAtEntry(LevelData& level, const char* name, int kind, bool atTargetPoint) {
  Trigger* entry = level.TriggerManagerRef && name != nullptr ? level.TriggerManagerRef->GetOrCreate(name) : nullptr;
  ExplosionDef* def = LevelExplosionDef(level);
  if (def == nullptr || entry == nullptr) return;
  ni::NiPoint3 position = level.TriggerManagerRef->GetPosition(entry);
  if (atTargetPoint && entry->kind == 5 && entry->bound != nullptr) {
    position = static_cast<GameObject*>(entry->bound)->GetTargetPoint();
  }
  def->SpawnExplosion(level, &level, position, kind, nullptr, true);
}

}  // namespace

void LevelData::CreateExplosionAt(const char* name, int kind) { ExplodeAtEntry(*this, name, kind, false); }

void LevelData::CreateAirExplosion(const char* name) { ExplodeAtEntry(*this, name, 1, true); }

SpriteEmitterDef* LevelData::CreateSparkDef(const char* name, float velocityMin, float velocityMax, float size,
                                            float lifetimeMin, float lifetimeMax, int twinkle, float red,
                                            float green, float blue) {
  if (Defs == nullptr) return nullptr;
  std::unique_ptr<SpriteEmitterDef> made = SpriteEmitterDef::Create();
  SpriteEmitterDef* def = made.get();
  def->Name = name;
  Defs->Add(std::move(made));
  def->SetTexture("spark.tga", this);
  const EmitterParam records[] = {
      EmitterParam::Make(0, velocityMin, velocityMax), EmitterParam::Make(2, lifetimeMin, lifetimeMax),
      EmitterParam::Make(18, size),                    EmitterParam::Make(20, red, green, blue),
      EmitterParam::Make(21, static_cast<float>(twinkle)), EmitterParam::Make(3, 0.0f, 0.8f),
      EmitterParam::Make(7, 40.0f),                    EmitterParam::Make(8, 4.0f),
      EmitterParam::Make(9, 10.0f),                    EmitterParam::Make(16, 1.0f),
      EmitterParam::Make(19, 1.0f, 0.0f)};
  for (const EmitterParam& record : records) EmitterDef::ApplyParameter(*def, record, this);
  // Only the earliest birth time changes; the latest keeps the definition's default.
  def->Preset.emitTimeMin = 0.0f;
  def->Live.emitTimeMin = 0.0f;
  def->ApplyPresets();
  return def;
}

}  // namespace zov::game
