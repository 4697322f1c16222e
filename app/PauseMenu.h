#pragma once

namespace zov::game::app {

class PauseLoadPanel;
class PauseMenuList;

// Made by the contexts, deleted by the App.
class PauseMenu {
 public:
  virtual ~PauseMenu() = default;
  bool visible = false;
  bool open = false;  // the in-game context runs and draws the menu while set
  PauseMenuList* list = nullptr;        // the pause menu's own
  PauseLoadPanel* loadPanel = nullptr;  // the pause menu's own
};

}  // namespace zov::game::app
