#pragma once

namespace zov::game::app {

// The results screen of a finished level.
class BreakdownScreen {
 public:
  virtual ~BreakdownScreen() = default;
  virtual void Show() = 0;  // fills it for the finished level
  bool visible = false;
  bool saved = false;  // an in-game save started from this screen was written
};

}  // namespace zov::game::app
