#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "world/PickupDefs.h"

namespace zov::game {

struct LevelServices;

// A weapon that lies in a level and is carried by the player; "WeaponDef::" nodes name one
// of the five built-in weapons.
class WeaponDef : public PickupDef {
 public:
  using PickupDef::PickupDef;
  ~WeaponDef() override;
  std::string_view GetTypeName() const override { return "WeaponDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0xC, flags); }
  const char* GetCategory() const override { return "WeaponDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  std::int32_t WeaponKind = 0;  // 0 hammer, 1 pistol, 2 shotgun, 3 railgun, 4 machine gun
  ni::NiPointer<ni::NiNode> HeldModel;  // the same node as Model
  std::string IdleAnimation;
  std::string Attack1Animation;
  std::string Attack2Animation;
  std::string MoveAttack1Animation;
  std::string MoveAttack2Animation;
  std::string TakeoutAnimation;
  std::string PutawayAnimation;
  std::uint32_t FireSound = 0;
  std::uint32_t AltFireSound = 0;
  std::uint32_t EmptySound = 0;
  std::uint32_t ReloadSound = 0;
  std::uint32_t ChargingSound = 0;
  std::uint32_t ChargedLoopSound = 0;
  std::uint32_t BeamLoopSound = 0;
  float WeaponValue = 0.0f;  // copied into every weapon spawned from the Def
  static constexpr std::uint32_t TakeOutSound = 0;  // played while the weapon is taken out; no weapon has one
};

// One row of the built-in weapon table.
struct WeaponTableRow {
  // Which sound field a file fills.
  enum SoundSlot { kFire, kAltFire, kEmpty, kReload, kCharging, kChargedLoop, kBeamLoop };
  struct Sound {
    const char* file;
    SoundSlot slot;
  };

  const char* name;
  std::int32_t kind;
  const char* animations[7];  // idle, attack 1 and 2, move attack 1 and 2, take out, put away
  Sound sounds[6];
  int soundCount;
};

// The row of that exact name (case-sensitive), or null.
const WeaponTableRow* FindWeaponRow(std::string_view name);

std::unique_ptr<WeaponDef> ReadWeaponDef(ni::NiNode* node, const LevelServices* services);

}  // namespace zov::game
