#include "effects/PickupHooks.h"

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
#include "world/WorldHooks.h"

namespace zov::game {

namespace {

// Construct, own, name, place, then build the model when the Def has one.
template <class T>
GameObject* PlacePickup(T* pickup, Def& def, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                        const char* instanceName) {
  pickup->SetOwner(owner);
  pickup->SetName(instanceName);
  pickup->SetTranslate(position);
  pickup->SetRotate(rotation);
  if (auto* object = dynamic_cast<ObjectDef*>(&def); object != nullptr && object->Model) pickup->Init();
  return pickup;
}

}  // namespace

void InstallPickupHooks() {
  hooks::SpawnPickup = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                          const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    return PlacePickup(new Pickup(&level, &def), def, owner, position, rotation, name);
  };
  hooks::SpawnAmmo = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                        const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    auto* ammo = new Ammo(&level, &def);
    if (auto* ammoDef = dynamic_cast<AmmoDef*>(&def)) {
      ammo->amount = ammoDef->Amount;
      ammo->ammoSlot = ammoDef->AmmoKind;
    }
    return PlacePickup(ammo, def, owner, position, rotation, name);
  };
  hooks::SpawnCharge = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                          const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    auto* charge = new Charge(&level, &def);
    if (auto* chargeDef = dynamic_cast<ChargeDef*>(&def)) charge->amount = chargeDef->Amount;
    return PlacePickup(charge, def, owner, position, rotation, name);
  };
  hooks::SpawnPowerup = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                           const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    auto* powerup = new Powerup(&level, &def);
    if (auto* powerupDef = dynamic_cast<PowerupDef*>(&def)) powerup->amount = powerupDef->Amount;
    return PlacePickup(powerup, def, owner, position, rotation, name);
  };
  hooks::SpawnDestructable = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    return SpawnDestructable(static_cast<DestructableDef&>(def), level, owner, position, rotation, name);
  };
  hooks::SpawnDebris = [](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                          const ni::NiMatrix3& rotation, const char* name) -> GameObject* {
    return SpawnDebris(static_cast<DebrisDef&>(def), level, owner, position, rotation, name);
  };

  hooks::ReadPickup = [](GameObject& object, hooks::PickupFacts& facts) {
    auto* pickup = dynamic_cast<Pickup*>(&object);
    if (pickup == nullptr) return false;
    facts.canBePickedUp = pickup->CanBePickedUp();
    facts.alwaysCollect = pickup->collectAnywhere;
    if (auto* ammo = dynamic_cast<Ammo*>(pickup)) facts.amount = ammo->amount;
    if (auto* powerup = dynamic_cast<Powerup*>(pickup)) facts.floatAmount = powerup->amount;
    return true;
  };
  hooks::StorePickupDistance = [](GameObject& object, float distanceSquared) {
    if (auto* pickup = dynamic_cast<Pickup*>(&object)) pickup->range = distanceSquared;
  };
  hooks::SetPickupIds = [](GameObject& object, std::uint32_t a, std::uint32_t b) {
    if (auto* pickup = dynamic_cast<Pickup*>(&object)) {
      pickup->idNumbers[0] = static_cast<std::int32_t>(a);
      pickup->idNumbers[1] = static_cast<std::int32_t>(b);
    }
  };
  hooks::SpawnRechargeEffect = [](Def& def, LevelData& level, Stage* stage, const char* name, int kind) {
    auto* recharge = dynamic_cast<RechargeEffectDef*>(&def);
    if (recharge == nullptr) return false;
    recharge->SpawnAtPlayer(level, stage, name, kind);
    return true;
  };
  // What the checkpoint reads and restores of a pickup.
  hooks::ReadPickupId = [](GameObject& object, std::string& id) {
    auto* pickup = dynamic_cast<Pickup*>(&object);
    return pickup != nullptr && pickup->GetId(id);
  };
  hooks::WritePickupId = [](GameObject& object, const char* id) {
    if (auto* pickup = dynamic_cast<Pickup*>(&object)) pickup->SetId(id);
  };
  hooks::StorePickupState = [](GameObject& object, std::uint8_t state) {
    if (auto* pickup = dynamic_cast<Pickup*>(&object)) pickup->StoreState(state);
  };
}

}  // namespace zov::game
