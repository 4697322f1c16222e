#include "characters/Footsteps.h"

namespace zov::game {

std::uint32_t PlayFootstepSound(LevelData*, std::uint32_t, const ni::NiPoint3&) { return 0; }

}  // namespace zov::game
