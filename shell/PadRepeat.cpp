/*
 * Turns held buttons and pushed sticks of the active pad into repeated fire flags for menus.
 * Update reads what Pad::Update last stored and rewrites the flags on each call, so a flag lasts
 * one tick and must be read before the next call.
 */
#include "shell/PadRepeat.h"

#include "shell/PadSet.h"

namespace zov::input {

namespace {

// Period 0 fires only on the first tick of a hold.
bool FiresAt(int count, std::uint16_t period) { return period == 0 ? count == 0 : count % period == 0; }

// One stick axis: a reversal resets the counter and costs one tick without a fire.
void UpdateAxis(double value, std::uint16_t period, std::int16_t& counter, std::uint8_t& firedNegative,
                std::uint8_t& firedPositive) {
  // The counter's sign records the direction. With period 3, a steady push fires on ticks 1, 4 and
  // 7. If the axis flips while the counter is 5, that tick only sets it to 0, and the next tick
  // fires the other way.
  if (value < 0.0) {
    if (counter > 0) {
      counter = 0;
    } else {
      if (FiresAt(-static_cast<int>(counter), period)) firedNegative = 1;
      counter = static_cast<std::int16_t>(counter - 1);
    }
  } else if (value > 0.0) {
    if (counter < 0) {
      counter = 0;
    } else {
      if (FiresAt(counter, period)) firedPositive = 1;
      counter = static_cast<std::int16_t>(counter + 1);
    }
  } else {
    counter = 0;
  }
}

}  // namespace

PadRepeat::PadRepeat(std::uint16_t period) : period(period) {}

void PadRepeat::Reset() {
  for (ButtonRecord& record : buttons) record = {};
  for (StickRecord& record : sticks) record = {};
}

void PadRepeat::Update(const PadSet& set) {
  const Pad* pad = set.active;
  // Without an active, connected pad all counts are dropped, so a hold starts afresh afterwards.
  if (pad == nullptr || pad->inactive != 0) {
    Reset();
    return;
  }
  for (unsigned i = 0; i < kPadButtonCount; ++i) {
    ButtonRecord& record = buttons[i];
    record.fired = 0;
    // A consumed or locked button is not held, so its count restarts and it fires at once when it
    // becomes available again.
    if (pad->IsHeld(i)) {
      if (FiresAt(record.count, period)) record.fired = 1;
      record.count = static_cast<std::uint16_t>(record.count + 1);
    } else {
      record.count = 0;
    }
  }
  for (int s = 0; s < 2; ++s) {
    StickRecord& record = sticks[s];
    record.firedXNegative = record.firedXPositive = record.firedYNegative = record.firedYPositive = 0;
    UpdateAxis(pad->StickX(s), period, record.x, record.firedXNegative, record.firedXPositive);
    UpdateAxis(pad->StickY(s), period, record.y, record.firedYNegative, record.firedYPositive);
  }
}

}  // namespace zov::input
