#pragma once
#include <array>
#include <cstdint>

#include "scene/NiMath.h"

namespace zov::game {

// What a command does; 13 to 15 only ever stand as an agent's current command.
namespace AiCommandKind {
inline constexpr std::int32_t Done = 0;
inline constexpr std::int32_t Wait = 1;
inline constexpr std::int32_t Goto = 2;
inline constexpr std::int32_t Look = 3;
inline constexpr std::int32_t LookTarget = 4;
inline constexpr std::int32_t Guard = 5;
inline constexpr std::int32_t Animate = 6;
inline constexpr std::int32_t Warp = 7;
inline constexpr std::int32_t PlayerRun = 8;
inline constexpr std::int32_t PlayerFreeze = 9;
inline constexpr std::int32_t Reset = 10;
inline constexpr std::int32_t Precision = 12;
inline constexpr std::int32_t Walking = 13;
inline constexpr std::int32_t None = 14;
inline constexpr std::int32_t WaitForAnimation = 15;
}  // namespace AiCommandKind

// One command as the natives write it; all zeros is "done".
struct AiCommand {
  std::int32_t kind = AiCommandKind::Done;
  std::uint8_t flag = 0;     // Guard, PlayerRun
  float value = 0.0f;        // seconds or a precision
  std::uint32_t name = 0;    // Animate: game-heap address of the sequence name
  ni::NiPoint3 point;
};

// One of an agent's three command programs. A looping list runs 0, 1, ..., count-1, 0, ...;
// one without loop runs once and then hands out "done" while its index keeps growing.
class AiCommandList {
 public:
  static constexpr int Capacity = 16;

  explicit AiCommandList(bool loop = false) : loop(loop) {}

  // The next command, or the zero record when none is at the new index.
  AiCommand Advance();
  // The command at the current index, or the zero record.
  AiCommand Current() const;
  // Empties the list and starts it over: step +1, index -1, count 0.
  void Reset();
  // Appends unless the list is full; false when full.
  bool Append(const AiCommand& command);

  bool loop = false;
  std::int32_t step = 1;
  std::int32_t index = -1;
  std::int32_t count = 0;
  std::array<AiCommand, Capacity> commands{};
};

}  // namespace zov::game
