#pragma once
#include <cstdint>

#include "characters/CharacterDef.h"

namespace zov::game {

// The definition of every other NPC kind (kind masks 1 and 0x200000): the tuning block that
// the NPC kinds read and their per-kind tuning sets.
class GenericNPCDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "GenericNPCDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Character | DefKind::GenericNpc, flags); }

  std::int32_t behaviourKind = 0;
  std::int32_t word = 0;
  float alertRadius = 250.0f;
  float soundIntervalMin = 2.0f;  // seconds; the NPC's sound timer draws between min and max
  float soundIntervalMax = 4.0f;
  Def* defs[4] = {};  // the kind's weapon, projectile and effect Defs
  std::int32_t counts[2] = {30, 10};
  float values[2] = {3.5f, 3.5f};
  std::uint8_t kindFlags[28] = {};  // per-kind flags and values
  bool flagA = false;
  bool flagB = true;
  bool canBeHit = true;
  float tuning[4] = {100.0f, 0.33f, 100.0f, 50.0f};
  bool flagC = true;
  void* link = nullptr;
  bool flagD = true;
  // Read by the character update: an NPC counted in the level's enemy list (riders are
  // pushed off it), and the radius of its surface death sounds.
  bool countedEnemy = true;
  float soundRadius = 100.0f;
};

}  // namespace zov::game
