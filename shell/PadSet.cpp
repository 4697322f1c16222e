/*
 * Drives up to four pads: connection changes mark them present or absent, and Update feeds each
 * its host state, then tracks idleness. Rumble changes only mark pads dirty; the next Pad::Update
 * does the sending.
 */
#include "shell/PadSet.h"

#include "shell/Pad.h"

namespace zov::input {

void PadSet::ApplyConnectionChanges(const PadChangesFunction& takePadChanges) {
  unsigned connected = 0;
  unsigned disconnected = 0;
  if (!takePadChanges || !takePadChanges(connected, disconnected)) return;
  for (int n = 0; n < 4; ++n) {
    Pad* pad = pads[n];
    if (pad == nullptr) continue;
    // Disconnection is handled first, so a pad with both bits set ends up present, and the two
    // Clear calls leave no stale press or release.
    if ((disconnected >> n) & 1u) {
      pad->present = false;
      pad->Clear();
      pad->inactive = 1;
    }
    if ((connected >> n) & 1u) {
      pad->present = true;
      pad->Clear();
      pad->inactive = 0;
    }
  }
}

void PadSet::Update(float dt, const PadStateFunction& getPadState) {
  // The timer runs before the pads are updated, so rumble that resumes now is sent in this same
  // tick.
  if (rumbleResumeTimer > 0.0f) {
    rumbleResumeTimer -= dt;
    if (rumbleResumeTimer <= 0.0f && !rumbleEnabled) {
      rumbleResumeTimer = 0.0f;
      for (Pad* pad : pads) {
        if (pad != nullptr) pad->rumbleDirty = true;
      }
      rumbleEnabled = rumbleAllowed;
    }
  }
  bool allIdle = true;
  for (int n = 0; n < 4; ++n) {
    Pad* pad = pads[n];
    if (pad == nullptr) continue;
    const GamepadState* state = pad->present && getPadState ? getPadState(static_cast<unsigned>(n)) : nullptr;
    pad->Update(state);
    if (pad->IsIdle()) {
      pad->idleTime = AdvanceIdleTime(pad->idleTime, dt);
    } else {
      allIdle = false;
    }
  }
  idleTime = allIdle ? AdvanceIdleTime(idleTime, dt) : 0.0f;
}

void PadSet::SetRumbleEnabled(bool enable, float delay) {
  // The timer is stopped before the early return, so disabling also cancels a delayed enable that
  // has not yet taken effect.
  if (!enable) rumbleResumeTimer = 0.0f;
  if (enable == rumbleEnabled) return;
  if (enable && delay > 0.0f) {
    rumbleResumeTimer = delay;
    return;
  }
  for (Pad* pad : pads) {
    if (pad != nullptr) pad->rumbleDirty = true;
  }
  rumbleEnabled = enable && rumbleAllowed;
}

}  // namespace zov::input
