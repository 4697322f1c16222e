#pragma once
#include "shell/GamepadState.h"

#include <cstdint>

namespace zov::input {

class PadSet;

// Button indices of the game pads.
enum PadButton : int {
  kButtonDpadLeft = 0,
  kButtonDpadRight = 1,
  kButtonDpadUp = 2,
  kButtonDpadDown = 3,
  kButtonX = 4,
  kButtonB = 5,
  kButtonY = 6,
  kButtonA = 7,
  kButtonLeftTrigger = 8,
  kButtonRightTrigger = 9,
  kButtonStart = 10,
  kButtonBack = 11,
  kButtonLeftThumb = 12,
  kButtonRightThumb = 13,
  kButtonWhite = 14,
  kButtonBlack = 15,
  kPadButtonCount = 16,
};

// The game-side pad over one host GamepadState: buttons with thresholds, consumption and
// locks, sticks with dead zones, idle time and the wanted rumble levels.
class Pad {
 public:
  struct Button {
    float threshold;
    float value;
    float previous;
    std::uint8_t consumed;
    std::uint8_t lockCount;
  };
  struct Stick {
    float deadZoneX;
    float deadZoneY;
    float x;
    float previousX;
    float y;
    float previousY;
  };

  Pad(PadSet* owner, int index);

  // False when the pad is not present or the state is null (a null state clears the pad).
  bool Update(const GamepadState* state);
  void Clear();

  // Index tests: any index above 15 gives false.
  bool IsDownRaw(unsigned i) const;
  bool IsHeld(unsigned i) const;
  bool WasPressedRaw(unsigned i) const;
  bool WasPressed(unsigned i) const;
  bool WasReleasedRaw(unsigned i) const;
  // Stays consumed until the button falls below its threshold.
  void Consume(unsigned i);
  float AnalogValue(unsigned i) const;
  // Returns whether the button was locked before.
  bool SetLock(unsigned i, std::uint8_t count);
  void DecayLocks(std::uint8_t n);
  bool IsIdle() const;
  // -1..1 with the dead zone removed; the dead zone halves while the other axis is past its own.
  double StickX(int stick) const;
  double StickY(int stick) const;
  // Levels outside [0, 1] are ignored. False without change when not forced and the set's
  // rumble is off.
  bool SetRumble(float low, float high, bool force);

  Button buttons[kPadButtonCount];
  Stick sticks[2];
  float idleTime = 0.0f;  // seconds idle
  float motorLow = 0.0f;
  float motorHigh = 0.0f;
  bool rumbleDirty = true;
  std::uint16_t sentLow = 0;  // what the rumble callback was last handed
  std::uint16_t sentHigh = 0;
  PadSet* owner;
  int inactive = 1;
  int index;
  bool present = false;
};

}  // namespace zov::input
