#pragma once
#include <cstdint>

#include "characters/CharacterDef.h"

namespace zov::game {

struct LevelServices;

// The definition of the simple NPC kind ("kamikaze"); its tuning sets the values below.
class SimpleNPCDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "SimpleNPCDef"; }
  // The wasp (npcs/SimpleNpc.cpp).
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;
  // The wasp's sounds and range by the definition's name (npcs/SimpleNpc.cpp).
  static void ApplyKindTuning(SimpleNPCDef& def, const LevelServices* options);

  std::int32_t kind = 0;  // 0 the wasp
  // Sample handles of the level's GameSound.
  std::uint32_t hoverLoopSound = 0;
  std::uint32_t diveLoopSound = 0;
  std::uint32_t warningSound = 0;
  std::uint32_t launchSound = 0;
  static constexpr std::uint32_t hurtSound = 0;  // no new hurt voice while it plays
  float range = 100.0f;  // the activity range and the radius of every voice
};

}  // namespace zov::game
