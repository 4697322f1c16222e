#pragma once
#include <cstdint>

#include "scene/NiMath.h"

namespace zov::game {

class LevelData;

// Plays a footstep chosen by the surface material (1-10) and a random variant at the
// position; answers the voice id, 0 when nothing plays.
std::uint32_t PlayFootstepSound(LevelData* level, std::uint32_t material, const ni::NiPoint3& position);

}  // namespace zov::game
