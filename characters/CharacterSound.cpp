// Sound events and dialogue lines of a character.
#include "characters/Character.h"

namespace zov::game {

std::uint32_t Character::PlaySoundEvent(int, const ni::NiPoint3*, std::uint32_t, int, ni::NiAVObject*) { return 0; }
std::uint32_t Character::PlayRandomSound(int, const ni::NiPoint3&) { return 0; }
void Character::StopAndClearSound(std::uint32_t*) {}
void Character::StopSound(std::uint32_t*, bool) {}
bool Character::IsSoundPlaying(std::uint32_t) { return false; }
void Character::SetSoundRadius(std::uint32_t, float) {}
float Character::PlayDialogue(const char*, const char*, int) { return 0.0f; }

}  // namespace zov::game
