#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiSwitchNode.h"
#include "world/Def.h"

namespace zov::game {

struct LevelServices;

// A barrel, crate or mine that breaks when damaged; "DestructableDef::" nodes.
class DestructableDef : public Def {
 public:
  using Def::Def;
  ~DestructableDef() override;
  std::string_view GetTypeName() const override { return "DestructableDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x40, flags); }
  const char* GetCategory() const override { return "Destructable"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  std::uint32_t BreakSound = 0;
  bool HasBreakSound = false;
  ni::NiPointer<ni::NiSwitchNode> Model;
  float BoxHalfExtents[3] = {0.0f, 0.0f, 0.0f};
  float BoxCenter[3] = {0.0f, 0.0f, 0.0f};
  float Health = 0.0f;
  std::string ExplodeDefName;  // spawned where the object breaks
  std::string BreakSoundName;
  std::vector<std::string> PartDefNames;
  std::vector<std::string> SecondDefNames;
  bool HasExtraNumber = false;
  std::int32_t ExtraNumber = 0;
  std::int32_t MineMode = 0;  // non-zero: the object is a mine
  float TuningValues[9] = {45.0f, 1.0f, 0.0f, 20.0f, 1.3f, 0.0f, 1.0f, 0.0f, 0.0f};
  bool DamagesPlayer = false;
  float DamageRadius = 0.0f;
  float PlayerDamage = 0.0f;
  std::uint32_t MineSound = 0;  // filled by the first mine made from the Def
};

std::unique_ptr<DestructableDef> ReadDestructableDef(ni::NiNode* node, const LevelServices* services);

}  // namespace zov::game
