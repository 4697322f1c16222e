// The spawns of the pickup, destructable and debris Defs.
#include "effects/Ammo.h"
#include "effects/Charge.h"
#include "effects/Debris.h"
#include "effects/Destructable.h"
#include "effects/EffectDefs.h"
#include "effects/Powerup.h"
#include "world/DebrisDef.h"
#include "world/DestructableDef.h"
#include "world/PickupDefs.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Construct, own, name, place, then build the model when the Def has one.
template <class T>
GameObject* PlacePickup(T* pickup, Def& def, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                        const char* instanceName) {
  pickup->Place(owner, instanceName, position, rotation);
  if (auto* object = dynamic_cast<ObjectDef*>(&def); object != nullptr && object->Model) pickup->Init();
  return pickup;
}

}  // namespace

GameObject* PickupDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* name) {
  return PlacePickup(new Pickup(&level, this), *this, owner, position, rotation, name);
}

GameObject* AmmoDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                           const char* name) {
  auto* ammo = new Ammo(&level, this);
  ammo->amount = Amount;
  ammo->ammoSlot = AmmoKind;
  return PlacePickup(ammo, *this, owner, position, rotation, name);
}

GameObject* ChargeDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* name) {
  auto* charge = new Charge(&level, this);
  charge->amount = Amount;
  return PlacePickup(charge, *this, owner, position, rotation, name);
}

GameObject* PowerupDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                              const ni::NiMatrix3& rotation, const char* name) {
  auto* powerup = new Powerup(&level, this);
  powerup->amount = Amount;
  return PlacePickup(powerup, *this, owner, position, rotation, name);
}

GameObject* DestructableDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation, const char* name) {
  return SpawnDestructable(*this, level, owner, position, rotation, name);
}

GameObject* DebrisDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* name) {
  return SpawnDebris(*this, level, owner, position, rotation, name);
}

}  // namespace zov::game
