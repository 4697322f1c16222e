#pragma once
#include "shell/GamepadState.h"

#include <functional>

namespace zov::input {

class Pad;

// Host pad state of pad 0..3; null when that pad is absent.
using PadStateFunction = std::function<const GamepadState*(unsigned index)>;
// Returns and clears the host's pending connection masks (bit n = pad n); true when either
// is non-zero.
using PadChangesFunction = std::function<bool(unsigned& connected, unsigned& disconnected)>;
using RumbleCallback = std::function<void(const Pad&)>;

// The four game pads with the active-pad choice, the idle time and the rumble switch.
class PadSet {
 public:
  PadSet() = default;
  PadSet(const PadSet&) = delete;
  PadSet& operator=(const PadSet&) = delete;

  void ApplyConnectionChanges(const PadChangesFunction& takePadChanges);
  // Once per tick.
  void Update(float dt, const PadStateFunction& getPadState);
  // Enabling with a delay waits for Update to run the timer out.
  void SetRumbleEnabled(bool enable, float delay);

  Pad* pads[4] = {};     // not owning
  Pad* active = nullptr;  // the first pad that showed input; stays for the run
  bool inputSeen = false;
  float idleTime = 0.0f;  // seconds every pad has been idle
  float rumbleResumeTimer = 0.0f;
  bool rumbleEnabled = true;
  bool rumbleAllowed = false;
  RumbleCallback rumbleCallback;
};

// Idle clocks wrap so that a float keeps its resolution over a long run.
inline float AdvanceIdleTime(float idle, float dt) {
  idle += dt;
  return idle > 7200.0f ? idle - 3600.0f : idle;
}

}  // namespace zov::input
