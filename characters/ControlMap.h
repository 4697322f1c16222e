#pragma once
#include <cstdint>

namespace zov::input {
class Pad;
}

namespace zov::game {

// Which pad input drives each of the player's 33 controls, with the press history the
// jump and re-centre tests read. An entry holds a pad button id 0-15, a stick number for
// the stick entries, or kNone.
struct ControlMap {
  static constexpr int kEntries = 33;
  static constexpr int kPresets = 9;
  static constexpr int kHistory = 10;
  static constexpr std::uint8_t kNone = 255;
  static constexpr std::uint8_t kDefault[kEntries] = {0, 0, 0, 255, 1, 1, 0, 0, 1, 0, 2, 3, 0, 1, 8, 9, 255,
                                                      255, 255, 255, 13, 12, 0, 1, 5, 6, 8, 14, 15, 11, 10, 7, 4};

  ControlMap();

  // Once per tick: pushes the entries (9-32) whose input went down since the last tick, a
  // 0 when nothing was pushed for a quarter second, and advances the clock. A null pad
  // holds nothing.
  void UpdateHistory(const input::Pad* pad, float tick);
  // Whether the entry's input is held; an unassigned entry never is.
  bool IsHeld(const input::Pad* pad, int entry) const;
  // The entry's analog value, 0 for an unassigned entry.
  float AnalogValue(const input::Pad* pad, int entry) const;
  // The newest pushed entry, 0 for none.
  std::uint8_t NewestPress() const { return pressHistory[0]; }

  std::uint8_t current[kEntries];
  std::uint8_t presets[kPresets][kEntries];
  std::uint8_t held[kEntries] = {};
  std::uint8_t pressHistory[kHistory] = {};  // newest first
  float clock = 0.0f;
  float pressTime = 0.0f;
  static constexpr float walkThreshold = 0.5f;
  static constexpr float fullThreshold = 0.95f;

 private:
  void Push(std::uint8_t entry);
};

}  // namespace zov::game
