#include "world/Def.h"

#include "scene/NiNode.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiSwitchNode.h"
#include "world/DebrisDef.h"
#include "world/DestructableDef.h"
#include "world/GameObject.h"
#include "world/PickupDefs.h"
#include "world/ScorchMarkDefs.h"
#include "world/StaticDef.h"
#include "world/WeaponDef.h"

namespace zov::game {

Def::~Def() {
  // Each deletion unlinks the object from this list.
  while (FirstInstance != nullptr) delete FirstInstance;
}

bool Def::IsKind(int) const { return false; }

const char* Def::GetCategory() const { return "Definition"; }

GameObject* Def::SpawnEffect(LevelData&, const ni::NiPoint3&, const ni::NiPoint3&) { return nullptr; }

bool Def::SpawnsInStage() const { return true; }

GameObject* Def::Spawn(LevelData&, Owner*, const ni::NiPoint3&, const ni::NiMatrix3&, const char*) { return nullptr; }

GameObject* Def::SpawnFacing(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiPoint3& direction, const char* instanceName) {
  const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  ni::NiMatrix3 rotation;
  rotation.SetColumn(0, direction.Cross(up));
  rotation.SetColumn(1, up);
  rotation.SetColumn(2, direction);
  return Spawn(level, owner, position, rotation, instanceName);
}

GameObject* Def::SpawnFacingForward(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                    ni::NiPoint3& direction, const char* instanceName) {
  direction = {0.0f, 0.0f, 1.0f};
  ni::NiMatrix3 rotation;
  rotation.SetColumn(0, {-1.0f, 0.0f, 0.0f});
  rotation.SetColumn(1, {0.0f, 1.0f, 0.0f});
  rotation.SetColumn(2, {0.0f, 0.0f, 1.0f});
  return Spawn(level, owner, position, rotation, instanceName);
}

ObjectDef::~ObjectDef() { Model = nullptr; }

PickupDef::~PickupDef() {
  IconTexture = nullptr;
  Model = nullptr;
}

WeaponDef::~WeaponDef() {
  for (std::string* name : {&IdleAnimation, &Attack1Animation, &Attack2Animation, &MoveAttack1Animation,
                            &MoveAttack2Animation, &TakeoutAnimation, &PutawayAnimation}) {
    name->clear();
  }
  HeldModel = nullptr;
}

StaticDef::~StaticDef() {
  JumpSounds.clear();
  Model = nullptr;
}

DebrisDef::~DebrisDef() { Model = nullptr; }

DestructableDef::~DestructableDef() {
  PartDefNames.clear();
  SecondDefNames.clear();
  ExplodeDefName.clear();
  BreakSoundName.clear();
  Model = nullptr;
}

ScorchMarkDef::~ScorchMarkDef() { Texture = nullptr; }

}  // namespace zov::game
