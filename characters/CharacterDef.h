#pragma once

#include "characters/CharacterAnimation.h"

namespace zov::ni {
class NiSequence;
}

namespace zov::game {

// A character definition: what the sound events of animations read of it.
class CharacterDef {
 public:
  // The first animation entry whose sequence has exactly the sequence's name, or null.
  CharacterAnimation* FindAnimationEntry(const ni::NiSequence* sequence) const;
};

}  // namespace zov::game
