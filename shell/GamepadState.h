#pragma once
#include <cstdint>

namespace zov::input {

// The Xbox controller state, 18 bytes, as the game reads it.
struct GamepadState {
  std::uint16_t buttons;     // digital bits below
  std::uint8_t analog[8];    // A, B, X, Y, Black, White, left trigger, right trigger; 0..255
  std::int16_t leftX;        // right positive
  std::int16_t leftY;        // up positive
  std::int16_t rightX;
  std::int16_t rightY;
};
static_assert(sizeof(GamepadState) == 18);

enum GamepadButtonBit : std::uint16_t {
  kPadDpadUp = 0x0001,
  kPadDpadDown = 0x0002,
  kPadDpadLeft = 0x0004,
  kPadDpadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
};

enum GamepadAnalog : int {
  kPadA = 0,
  kPadB = 1,
  kPadX = 2,
  kPadY = 3,
  kPadBlack = 4,
  kPadWhite = 5,
  kPadLeftTrigger = 6,
  kPadRightTrigger = 7,
};

}  // namespace zov::input
