#include "effects/FireNatives.h"

#include <cstring>
#include <memory>

#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "effects/FireDef.h"
#include "script/TriggerManager.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

constexpr const char* kHairFireName = "pyrrik_hair_on_fire";

FireCircleDef* FindFireCircleDef(LevelData& level, const char* name, const char* misfitText) {
  if (name == nullptr || level.Defs == nullptr) return nullptr;
  Def* def = level.Defs->Find(name);
  if (def == nullptr || !def->IsKind(DefKind::FireCircle)) return nullptr;
  auto* circle = dynamic_cast<FireCircleDef*>(def);
  if (circle == nullptr) ReportNotPorted(misfitText);
  return circle;
}

bool InstanceNamed(const GameObject& object, const char* name) {
  return object.InstanceName && std::strcmp(object.InstanceName->c_str(), name) == 0;
}

}  // namespace

FireCircleDef* ZsFireCircleGetDef(LevelData& level, const char* name) {
  return FindFireCircleDef(level, name, "ZsFireCircleGetDef: a definition of type 0x80000 that is not a FireCircleDef");
}

FireCircleDef* ZsFireCircleCreateDef(LevelData& level, const char* name, bool& created) {
  if (name == nullptr || level.Defs == nullptr) return nullptr;
  if (level.Defs->Find(name) != nullptr) {
    return FindFireCircleDef(level, name,
                             "ZsFireCircleCreateDef: a definition of type 0x80000 that is not a FireCircleDef");
  }
  auto made = std::make_unique<FireCircleDef>(name);
  made->SetUpDefaults(&level);
  FireCircleDef* def = made.get();
  level.Defs->Add(std::move(made));
  created = true;
  return def;
}

void ZsFireCircleCopyDef(FireCircleDef* destination, const FireCircleDef* source) {
  if (destination == nullptr || source == nullptr) return;
  destination->Radius = source->Radius;
  destination->FlameLife = source->FlameLife;
  destination->FlamesPerColumn = source->FlamesPerColumn;
}

void ZsFireCircleCreate(LevelData& level, const char* instanceName, const char* targetName, FireCircleDef* def) {
  if (def == nullptr || !level.TriggerManagerRef || targetName == nullptr) return;
  Trigger* entry = level.TriggerManagerRef->GetOrCreate(targetName);
  if (entry == nullptr) return;
  const ni::NiPoint3 position = level.TriggerManagerRef->GetPosition(entry);
  GameObject* circle = def->Spawn(level, &level, position, ni::NiMatrix3::Identity(), nullptr);
  if (circle != nullptr) circle->SetName(instanceName);
}

void ZsFireCircleDestroy(LevelData& level, const char* instanceName) {
  if (instanceName == nullptr) return;
  for (GameObject* object = level.NextObject(nullptr); object != nullptr; object = level.NextObject(object)) {
    if (InstanceNamed(*object, instanceName) && object->DefRef->IsKind(DefKind::FireCircle)) {
      delete object;
      return;
    }
  }
}

void ZsSetFireToPyrriksHead(LevelData& level, const char* characterName) {
  if (characterName == nullptr) return;
  GameObject* character = level.FindStageCharacter(characterName);
  if (character == nullptr) return;
  auto* burn = dynamic_cast<ni::NiNode*>(FindObjectByName(character->Node.Get(), "burn"));
  if (burn == nullptr) return;
  Def* def = level.Defs != nullptr ? level.Defs->Find("effect_PyrrikHairFire") : nullptr;
  if (def == nullptr) {
    ReportNotPorted("ZsSetFireToPyrriksHead without effect_PyrrikHairFire");
    return;
  }
  // Character Defs (kind 1) make only characters.
  Owner* inventory = &static_cast<Character*>(character)->inventory;
  GameObject* fire = def->Spawn(level, inventory, {}, ni::NiMatrix3::Identity(), kHairFireName);
  if (fire == nullptr) return;
  burn->AttachChild(fire->Node.Get());
  burn->UpdateDownward(0.0f, true);
}

void ZsPutOutFireInPyrriksHead(LevelData& level) {
  GameObject* character = level.FindStageCharacter("mr_pyrrik");
  if (character == nullptr) return;
  Owner& inventory = static_cast<Character*>(character)->inventory;
  for (GameObject* object = inventory.NextObject(nullptr); object != nullptr; object = inventory.NextObject(object)) {
    if (InstanceNamed(*object, kHairFireName) && object->DefRef->IsKind(DefKind::Fire)) {
      if (ni::NiNode* parent = object->Node->GetParent()) parent->DetachChild(object->Node.Get());
      delete object;
      return;
    }
  }
}

}  // namespace zov::game
