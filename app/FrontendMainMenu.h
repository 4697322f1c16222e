#pragma once

namespace zov::game::app {

// The front end's main menu (new game, options, continue, extras).
class FrontendMainMenu {
 public:
  virtual ~FrontendMainMenu() = default;
  // Takes the focus back and highlights the selected item; the panels call it on leaving.
  virtual void Activate() = 0;
};

}  // namespace zov::game::app
