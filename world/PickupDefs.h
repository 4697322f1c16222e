#pragma once
#include <cstdint>
#include <memory>

#include "scene/NiSourceTexture.h"
#include "world/Def.h"

namespace zov::game {

// A collectable thing; "PickupDef::" nodes. The powerup, charge, ammo and weapon Defs build
// on it.
class PickupDef : public ObjectDef {
 public:
  using ObjectDef::ObjectDef;
  ~PickupDef() override;
  std::string_view GetTypeName() const override { return "PickupDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x4, flags); }
  const char* GetCategory() const override { return "PickupDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  ni::NiPointer<ni::NiSourceTexture> IconTexture;  // the HUD icon, from the "Icon" part
  std::int32_t Value = 0;
};

class PowerupDef : public PickupDef {
 public:
  using PickupDef::PickupDef;
  std::string_view GetTypeName() const override { return "PowerupDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x404, flags); }
  const char* GetCategory() const override { return "PowerupDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  float Amount = 100.0f;
};

class ChargeDef : public PickupDef {
 public:
  using PickupDef::PickupDef;
  std::string_view GetTypeName() const override { return "ChargeDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x100004, flags); }
  const char* GetCategory() const override { return "ChargeDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  float Amount = 100.0f;
};

class AmmoDef : public PickupDef {
 public:
  using PickupDef::PickupDef;
  std::string_view GetTypeName() const override { return "AmmoDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x804, flags); }
  const char* GetCategory() const override { return "AmmoDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  std::int32_t Amount = 25;
  std::int32_t AmmoKind = 0;  // 0 Pistol, 1 Shotgun, 2 Railgun, 3 Machinegun, 4 Rocket
};

// The readers of "PickupDef::", "PowerupDef::", "ChargeDef::" and "AmmoDef::" nodes: null
// when the node's parameter text is missing or refused.
std::unique_ptr<PickupDef> ReadPickupDef(ni::NiNode* node);
std::unique_ptr<PowerupDef> ReadPowerupDef(ni::NiNode* node);
std::unique_ptr<ChargeDef> ReadChargeDef(ni::NiNode* node);
std::unique_ptr<AmmoDef> ReadAmmoDef(ni::NiNode* node);

// The "Mesh" part of a pickup-like node: the node itself when so named, else the first
// child whose subtree holds an object named "Mesh"; only a node counts.
ni::NiNode* FindPickupModel(ni::NiNode* node);

}  // namespace zov::game
