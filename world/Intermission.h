#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zov::input {
class PadSet;
}
namespace zov::ni {
class NiRenderer;
}

namespace zov::game {

// The cutscene record and its links to the host.
struct Intermission {
  std::string cutscenes[2] = {"1-1-01.avi", "1-1-02.avi"};
  input::PadSet* padSet = nullptr;
  ni::NiRenderer* renderer = nullptr;
  std::function<bool(const char* name)> playMovie;
  std::function<bool()> isMoviePlaying;
  std::function<std::int64_t()> clock;  // counter ticks
  std::uint64_t ticksPerSecond = 1000000;
  bool forceDone = false;  // the running intermission finishes at once
};

}  // namespace zov::game
