#pragma once
#include <optional>
#include <string>

namespace zov::game {

// A saved-progress text on its way into a level: the one the next end of loading applies
// and the one the current level started with. The App owns one that outlives levels; a
// level without a host uses its own.
struct ProgressTextSlot {
  std::optional<std::string> pending;
  std::optional<std::string> applied;
  bool replay = false;  // the level is to be played again
};

}  // namespace zov::game
