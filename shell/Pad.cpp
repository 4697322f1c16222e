/*
 * Turns host gamepad snapshots into buttons and sticks that the game can query. Update shifts the
 * current readings to the previous ones and stores the new ones, and the queries compare the two,
 * so it must run once per tick before they are asked. Consumption and locks hide a button from the
 * plain queries, while the Raw ones still see it. Through its owner a pad also claims the active
 * role and has its rumble levels sent.
 */
#include "shell/Pad.h"

#include "shell/PadSet.h"

#include <algorithm>
#include <cmath>

namespace zov::input {

namespace {

// An analog byte of 30 is enough for IsDownRaw, which compares with >=, but ShowsInput uses > and
// needs 31 to make a pad active.
constexpr float kButtonThreshold = 30.0f / 256.0f;
constexpr float kThumbClickThreshold = 1.0f / 256.0f;
constexpr float kStickDeadZone = 0.4f;
constexpr float kIdleStickLimit = 0.25f;
// The stick gain past the dead zone, as the float the game stores, applied in double.
constexpr double kStickGain = static_cast<double>(1.3f);

// Where each button record reads from: a digital bit, or an analog byte when bit is 0.
struct ButtonSource {
  std::uint16_t bit;
  int analog;
};
constexpr ButtonSource kButtonSources[kPadButtonCount] = {
    {kPadDpadLeft, 0},  {kPadDpadRight, 0}, {kPadDpadUp, 0},       {kPadDpadDown, 0},
    {0, kPadX},         {0, kPadB},         {0, kPadY},            {0, kPadA},
    {0, kPadLeftTrigger}, {0, kPadRightTrigger}, {kPadStart, 0},   {kPadBack, 0},
    {kPadLeftThumb, 0}, {kPadRightThumb, 0}, {0, kPadWhite},       {0, kPadBlack},
};

float AxisValue(std::int16_t axis) { return static_cast<float>(axis) / 32768.0f; }

bool ShowsInput(const GamepadState& state) {
  if ((state.buttons & 0xFF) != 0) return true;
  for (std::uint8_t value : state.analog) {
    if (static_cast<float>(value) / 256.0f > kButtonThreshold) return true;
  }
  for (std::int16_t axis : {state.rightY, state.leftX, state.leftY, state.rightX}) {
    if (std::fabs(AxisValue(axis)) > kStickDeadZone) return true;
  }
  return false;
}

// The value is rescaled from the edge of the dead zone, so output starts at 0 there. With a zone
// of 0.4, 0.7 gives 0.3 * 1.3 / 0.6 = 0.65. If the other axis is past its own zone, this one
// shrinks to 0.2 and the result is 0.5 * 1.3 / 0.8 = 0.8125. The gain reaches full output at about
// 0.86 of the travel, hence the clamps.
double ApplyDeadZone(float value, float deadZone, float other, float otherDeadZone) {
  double dz = deadZone;
  if (std::fabs(other) > otherDeadZone) dz /= 2.0;
  if (value > dz) return std::min(1.0, (value - dz) * kStickGain / (1.0 - dz));
  if (value < -dz) return std::max(-1.0, (value + dz) * kStickGain / (1.0 - dz));
  return 0.0;
}

}  // namespace

Pad::Pad(PadSet* owner, int index) : owner(owner), index(index) {
  // Button and Stick have no default values, so they must be filled before Clear, which copies
  // value into previous.
  for (int i = 0; i < kPadButtonCount; ++i) {
    bool thumb = i == kButtonLeftThumb || i == kButtonRightThumb;
    buttons[i] = {thumb ? kThumbClickThreshold : kButtonThreshold, 0.0f, 0.0f, 0, 0};
  }
  for (Stick& stick : sticks) stick = {kStickDeadZone, kStickDeadZone, 0.0f, 0.0f, 0.0f, 0.0f};
  Clear();
  inactive = 1;
}

bool Pad::Update(const GamepadState* state) {
  if (!present) return false;
  if (state == nullptr) {
    Clear();
    return false;
  }
  // Only the first pad to show input is taken; later pads cannot replace it while active is set.
  if (owner != nullptr && owner->active == nullptr && ShowsInput(*state)) {
    owner->active = this;
    owner->inputSeen = true;
  }
  for (int i = 0; i < kPadButtonCount; ++i) {
    const ButtonSource& source = kButtonSources[i];
    float reading = source.bit != 0 ? ((state->buttons & source.bit) != 0 ? 1.0f : 0.0f)
                                    : static_cast<float>(state->analog[source.analog]) / 256.0f;
    Button& button = buttons[i];
    button.previous = button.value;
    button.value = reading;
    // Consumption ends only on a reading below the threshold, so a button consumed while held
    // cannot count again until it is let go.
    if (reading < button.threshold) button.consumed = 0;
  }
  const std::int16_t axes[2][2] = {{state->leftX, state->leftY}, {state->rightX, state->rightY}};
  for (int s = 0; s < 2; ++s) {
    sticks[s].previousX = sticks[s].x;
    sticks[s].x = AxisValue(axes[s][0]);
    sticks[s].previousY = sticks[s].y;
    sticks[s].y = AxisValue(axes[s][1]);
  }
  // Changed levels wait here until the pad is present and has a state. With rumble off zeros are
  // sent, but motorLow and motorHigh keep the wanted levels for later. A level of 0.5 is sent as
  // 32767.
  if (rumbleDirty) {
    bool enabled = owner == nullptr || owner->rumbleEnabled;
    sentLow = enabled ? static_cast<std::uint16_t>(motorLow * 65535.0f) : 0;
    sentHigh = enabled ? static_cast<std::uint16_t>(motorHigh * 65535.0f) : 0;
    if (owner != nullptr && owner->rumbleCallback) owner->rumbleCallback(*this);
    rumbleDirty = false;
  }
  inactive = 0;
  return true;
}

// The last values move to previous, so a button that was down reads as released after one Clear; a
// second Clear removes that edge too. Locks are kept.
void Pad::Clear() {
  for (Button& button : buttons) {
    button.previous = button.value;
    button.value = 0.0f;
    button.consumed = 0;
  }
  for (Stick& stick : sticks) {
    stick.previousX = stick.x;
    stick.x = 0.0f;
    stick.previousY = stick.y;
    stick.y = 0.0f;
  }
}

bool Pad::IsDownRaw(unsigned i) const {
  return i < kPadButtonCount && buttons[i].value >= buttons[i].threshold;
}

bool Pad::IsHeld(unsigned i) const {
  return IsDownRaw(i) && buttons[i].consumed == 0 && buttons[i].lockCount == 0;
}

bool Pad::WasPressedRaw(unsigned i) const {
  return i < kPadButtonCount && buttons[i].value >= buttons[i].threshold &&
         buttons[i].previous < buttons[i].threshold;
}

bool Pad::WasPressed(unsigned i) const {
  return WasPressedRaw(i) && buttons[i].consumed == 0 && buttons[i].lockCount == 0;
}

bool Pad::WasReleasedRaw(unsigned i) const {
  return i < kPadButtonCount && buttons[i].value < buttons[i].threshold &&
         buttons[i].previous >= buttons[i].threshold;
}

void Pad::Consume(unsigned i) {
  if (i < kPadButtonCount) buttons[i].consumed = 1;
}

// Gives the reading even below the threshold, unlike the press tests.
float Pad::AnalogValue(unsigned i) const {
  if (i >= kPadButtonCount || buttons[i].consumed != 0 || buttons[i].lockCount != 0) return 0.0f;
  return buttons[i].value;
}

bool Pad::SetLock(unsigned i, std::uint8_t count) {
  if (i >= kPadButtonCount) return false;
  bool wasLocked = buttons[i].lockCount != 0;
  buttons[i].lockCount = count;
  return wasLocked;
}

// Update does not count locks down, so they last until this or SetLock lowers them. With n = 2 a
// lock of 5 becomes 3 and a lock of 1 becomes 0, without wrapping below zero.
void Pad::DecayLocks(std::uint8_t n) {
  for (Button& button : buttons) button.lockCount = button.lockCount > n ? button.lockCount - n : 0;
}

// Consumed and locked buttons count as idle. The stick limit applies after the dead zone, so with
// the other axis at rest a raw push must pass about 0.52 to end idleness.
bool Pad::IsIdle() const {
  for (unsigned i = 0; i < kPadButtonCount; ++i) {
    if (IsHeld(i)) return false;
  }
  for (int s = 0; s < 2; ++s) {
    if (std::fabs(StickX(s)) > kIdleStickLimit || std::fabs(StickY(s)) > kIdleStickLimit) return false;
  }
  return true;
}

double Pad::StickX(int stick) const {
  if (stick < 0 || stick > 1) return 0.0;
  const Stick& s = sticks[stick];
  return ApplyDeadZone(s.x, s.deadZoneX, s.y, s.deadZoneY);
}

double Pad::StickY(int stick) const {
  if (stick < 0 || stick > 1) return 0.0;
  const Stick& s = sticks[stick];
  return ApplyDeadZone(s.y, s.deadZoneY, s.x, s.deadZoneX);
}

// Forcing stores the levels while rumble is off, but Update still sends zeros until it is enabled.
// NaN fails the range tests and is ignored like any level outside them.
bool Pad::SetRumble(float low, float high, bool force) {
  if (!force && owner != nullptr && !owner->rumbleEnabled) return false;
  if (low >= 0.0f && low <= 1.0f && low != motorLow) {
    motorLow = low;
    rumbleDirty = true;
  }
  if (high >= 0.0f && high <= 1.0f && high != motorHigh) {
    motorHigh = high;
    rumbleDirty = true;
  }
  return true;
}

}  // namespace zov::input
