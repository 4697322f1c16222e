/*
 * Picks a footstep recording from the surface and a random variant, loads it through the level's
 * hook and plays it at the given point.
 */
#include "characters/Footsteps.h"

#include <cstdio>

#include "audio/GameSound.h"
#include "base/Random.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// The file of each surface material 0-10; "%d" is the variant 1 to 4.
const char* FootstepFormat(std::uint32_t material) {
  switch (material) {
    case 2: return "sounds/footsteps/hard%d.wav";
    case 3:
    case 10: return "sounds/footsteps/wood%d.wav";
    case 5: return "sounds/footsteps/wet_puddle/wet%d.wav";
    case 6: return "sounds/footsteps/wet2_%d.wav";
    case 7: return "sounds/footsteps/wet1_%d.wav";
    case 8: return "sounds/footsteps/gravel%d.wav";
    case 9: return "sounds/footsteps/wet3_%d.wav";
    default: return "sounds/footsteps/metal%d.wav";  // metal, lava and anything unknown
  }
}

}  // namespace

std::uint32_t PlayFootstepSound(LevelData* level, std::uint32_t material, const ni::NiPoint3& position) {
  // The two low bits give 0 to 3, so adding 1 matches files numbered 1 to 4: a draw of 6 gives
  // variant 3.
  const int variant = (Random() & 3) + 1;
  char name[256];
  std::snprintf(name, sizeof name, FootstepFormat(material), variant);
  if (level == nullptr) return 0;
  // Without a hook the id is 0, and it is still handed to the player.
  const std::uint32_t sound = level->LoadSound ? level->LoadSound(name, 0) : 0;
  sound::GameSound* player = level->GetSound();
  return player != nullptr ? player->PlaySoundAt(sound, position, false) : 0;
}

}  // namespace zov::game
