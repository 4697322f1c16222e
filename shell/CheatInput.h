#pragma once
#include <cstdint>

namespace zov::game::app {

class App;

// Addresses in default.xbe of the cheat tables.
inline constexpr std::uint32_t kCheatCodeTable = 0x2D60D8;  // u32 pointer per code
inline constexpr int kCheatCodeCount = 29;
inline constexpr std::uint32_t kCheatSaveTextTable = 0x2D615C;  // 8-byte entries, first word
inline constexpr std::uint32_t kCheatSaveTextStride = 8;
inline constexpr int kLevelWarpCheatCount = 22;

// Cheat codes typed on the active pad while the left trigger is held: face buttons,
// White and Black give digits, back submits.
class CheatInput {
 public:
  static constexpr int kMaxDigits = 40;

  // Once per tick.
  void Update(App& app);
  void Clear();

  char digits[kMaxDigits + 1] = {};
  int length = 0;
  int armedButton = -1;  // pressed and waiting for its release
  bool enabled = false;  // set by the in-game context while a level plays
};

}  // namespace zov::game::app
