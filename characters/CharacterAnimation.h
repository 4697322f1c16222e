#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "scene/NiPointer.h"
#include "scene/NiSequence.h"

namespace zov::ni {
class NiTimeController;
}

namespace zov::game {

struct CharacterAnimation;

// A text key of an animation entry, with the sound event it names.
struct AnimationEvent {
  std::string text;                 // the whole text key
  std::uint32_t lastInstanceId = 0; // the voice the key's sound event started last
  std::int32_t eventId = -1;        // index in the level's sound-event table; -1 unresolved
  float time = 0.0f;                // the key's time in the sequence
};

// How a character goes from one entry to another: kind 0 switches at once, 1 blends over
// `time` (synchronised at the "morph:" key named by `blendSequence`), 2 morphs.
struct AnimationTransition {
  CharacterAnimation* target = nullptr;  // not owned
  std::string blendSequence;
  bool set = false;  // given by char.cfg
  float time = 0.0625f;
  std::int32_t kind = 1;
};

// One animation entry of a character definition.
struct CharacterAnimation {
  std::vector<AnimationEvent> events;
  std::vector<AnimationTransition> transitions;  // one per other entry of the definition
  float frequency = 1.0f;                        // of the sequence's reference controller
  ni::NiPointer<ni::NiSequence> sequence;
  bool hasDamage = false;
  float damage = 0.0f;
  std::int32_t damageType = 0;
};

// Whether a key at `keyTime` falls into the tick that starts at `now`. Looping sequences
// place their keys on every multiple of `duration` counted from clock 0; others shift them
// by `offset`. The fold is done in floating point, so an infinite or huge ratio cannot
// overflow an integer; a looping sequence without a positive finite duration has no
// multiples and its keys count once, unshifted.
inline bool IsKeyTimeCrossed(float keyTime, float now, float offset, float duration, bool looping) {
  float t = std::fabs(keyTime);
  if (looping) {
    if (std::isfinite(duration) && duration > 0.0f) {
      const float cycles = std::trunc(now / duration);
      if (std::isfinite(cycles)) t += cycles * duration;
      if (t < now) t += duration;
    }
  } else {
    t += offset;
  }
  return now <= t && t < now + TickLength;
}

// The length in seconds of the sequence: (end - begin) / frequency of its reference
// controller; 0 for null, without a reference controller, or where that is no finite
// number (frequency 0).
float GetSequenceDuration(const ni::NiSequence* sequence);
// Every controller of the sequence cycles in loop (true) or clamp (false) mode.
void SetSequenceLooping(ni::NiSequence* sequence, bool loop);
// The frequency of the reference controller and of every keyframe controller.
void SetSequenceFrequency(ni::NiSequence* sequence, float frequency);
// Keyframe, visibility and texture-coordinate controllers.
bool IsAnimatedController(const ni::NiTimeController* controller);

}  // namespace zov::game
