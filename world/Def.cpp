#include "world/Def.h"

#include <cmath>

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
  // The effect's +z is turned to the direction and its +y kept as near world up as the
  // direction allows, by a rotation: columns (side, up, direction) with side = up x
  // direction, so that the art keeps its shape and its winding (a mirror would show its
  // faces from behind). A direction along the vertical takes world z as its up; no
  // direction leaves the effect unturned.
  ni::NiPoint3 d = direction;
  ni::NiMatrix3 rotation;
  if (ni::NiPoint3::Normalize(d) > 0.0f) {
    const ni::NiPoint3 reference = std::fabs(d.y) > 0.9f ? ni::NiPoint3{0.0f, 0.0f, 1.0f} : ni::NiPoint3{0.0f, 1.0f, 0.0f};
    const ni::NiPoint3 side = ni::NiPoint3::NormalizedCross(reference, d);
    rotation.SetColumn(0, side);
    rotation.SetColumn(1, d.Cross(side));
    rotation.SetColumn(2, d);
  }
  return Spawn(level, owner, position, rotation, instanceName);
}

GameObject* Def::SpawnFacingForward(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                    ni::NiPoint3& direction, const char* instanceName) {
  // Half a turn about the vertical: x to -x with y up, as the effect was always laid, and z
  // to -z with them so that the turn is a rotation (a mirror would show solid art from
  // inside); flat art lies in its xy plane and draws the same either way.
  direction = {0.0f, 0.0f, 1.0f};
  ni::NiMatrix3 rotation;
  rotation.SetColumn(0, {-1.0f, 0.0f, 0.0f});
  rotation.SetColumn(1, {0.0f, 1.0f, 0.0f});
  rotation.SetColumn(2, {0.0f, 0.0f, -1.0f});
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
