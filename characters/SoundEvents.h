#pragma once
#include <cstdint>

#include "scene/NiMath.h"

namespace zov::ni {
class NiSequence;
}

namespace zov::game {

class CharacterDef;
class LevelData;

// Fires the sound events of an animation.
class SoundEvents {
 public:
  // Plays every sound event of the sequence's animation entry whose key time the tick that
  // starts at `time` crosses (looping sequences fire on every pass). Footstep events play
  // the surface's footstep only when `footstepsAllowed`.
  static void Play(const CharacterDef* def, std::uint32_t surface, const ni::NiPoint3& position,
                   ni::NiSequence* sequence, float time, bool footstepsAllowed, LevelData* level);
};

}  // namespace zov::game
