#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::game {

// A text key of an animation entry, with the sound event it names.
struct AnimationEvent {
  std::string text;                 // the whole text key
  std::uint32_t lastInstanceId = 0; // the voice the key's sound event started last
  std::int32_t eventId = -1;        // index in the level's sound-event table; -1 unresolved
  float time = 0.0f;                // the key's time in the sequence
};

// One animation entry of a character definition.
struct CharacterAnimation {
  std::vector<AnimationEvent> events;
};

// Whether a key at `keyTime` falls into the tick that starts at `now`. Looping sequences
// place their keys on every multiple of `duration`; others shift them by `offset`.
bool IsKeyTimeCrossed(float keyTime, float now, float offset, float duration, bool looping);

}  // namespace zov::game
