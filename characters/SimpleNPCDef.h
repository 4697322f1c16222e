#pragma once
#include <cstdint>

#include "characters/CharacterDef.h"

namespace zov::game {

// The definition of the simple NPC kind ("kamikaze"); its tuning sets the values below.
class SimpleNPCDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "SimpleNPCDef"; }

  std::int32_t kind = 0;
  std::uint32_t sounds[4] = {};  // sound handles
  float value = 100.0f;
  std::int32_t values[2] = {};
};

}  // namespace zov::game
