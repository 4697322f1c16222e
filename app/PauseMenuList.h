#pragma once
#include <cstdint>

namespace zov::game::app {

// The pause menu's item list (resume, options, load, quit), which folds in and out.
class PauseMenuList {
 public:
  virtual ~PauseMenuList() = default;
  // Takes the focus back from a panel.
  virtual void Activate() = 0;
  // Gives the focus to a panel.
  virtual void Deactivate() = 0;
  // Folds the list away, which closes the pause menu.
  virtual void StartFoldOut() = 0;

  bool closing = false;  // the fold-out runs
  std::int32_t selection = 0;
};

}  // namespace zov::game::app
