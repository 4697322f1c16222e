#pragma once

namespace zov::game::app {

// The extras the player unlocks.
class ExtrasCatalogue {
 public:
  virtual ~ExtrasCatalogue() = default;
  bool unlockAll = false;  // every extra counts as unlocked
};

}  // namespace zov::game::app
