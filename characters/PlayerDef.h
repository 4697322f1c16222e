#pragma once
#include "characters/CharacterDef.h"

namespace zov::game {

// The definition of a playable character (kind masks 1 and 2).
class PlayerDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "PlayerDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Character | DefKind::Player, flags); }
  // The model name the definition's name gives: "Vek", "Yssel", "Krosso", "PlumgartRat" or
  // "Player".
  static const char* ModelNameFor(const std::string& defName);

  // Makes the Player at the foot position: requests the archive, chooses the model name by
  // the definition's name, registers that model's sound events and initialises the
  // character at once when the model is here (else when the archive arrives).
  GameObject* SpawnPlayer(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                          const char* instanceName);
};

}  // namespace zov::game
