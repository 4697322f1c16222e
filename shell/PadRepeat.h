#pragma once
#include "shell/Pad.h"

#include <cstdint>

namespace zov::input {

// Menu auto-repeat on the active pad: a held button or pushed stick fires on its first
// tick and then every `period` ticks.
class PadRepeat {
 public:
  struct ButtonRecord {
    std::uint16_t count;
    std::uint8_t fired;
  };
  // Per stick; counters run negative while the axis points negative.
  struct StickRecord {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t firedXNegative;
    std::uint8_t firedXPositive;
    std::uint8_t firedYNegative;
    std::uint8_t firedYPositive;
  };

  explicit PadRepeat(std::uint16_t period);  // 0: fire only on the first tick
  void Update(const PadSet& set);
  void Reset();

  ButtonRecord buttons[kPadButtonCount] = {};
  StickRecord sticks[2] = {};
  std::uint16_t period;
};

}  // namespace zov::input
