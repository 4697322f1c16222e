#pragma once

namespace zov::game::app {

// Made by the contexts, deleted by the App.
class PauseMenu {
 public:
  virtual ~PauseMenu() = default;
  bool visible = false;
};

}  // namespace zov::game::app
