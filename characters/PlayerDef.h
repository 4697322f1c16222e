#pragma once
#include "characters/CharacterDef.h"

namespace zov::game {

// The definition of a playable character (kind masks 1 and 2).
class PlayerDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "PlayerDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Character | DefKind::Player, flags); }
};

}  // namespace zov::game
