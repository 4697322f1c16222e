#pragma once
#include "app/Context.h"

namespace zov::game::app {

class FrontendLoadPanel;
class FrontendMainMenu;

// The title menus ("Frontend").
class FrontendContext : public Context {
 public:
  explicit FrontendContext(App* app) : Context(app, "Frontend") {}

  // Plays camera sequence `index` (4 to the load panel, 5 back); false while one runs.
  virtual bool StartCameraMove(int index) = 0;
  // Makes the main menu the menu that has the focus.
  virtual void FocusMainMenu() = 0;

  bool keepRunning = true;     // what Update returns; clearing it leaves the front end
  bool idleSuspended = false;  // holds the idle time toward the attract mode at zero
  bool cameraMoving = false;   // a camera sequence runs
  FrontendMainMenu* mainMenu = nullptr;    // the front end's own
  FrontendLoadPanel* loadPanel = nullptr;  // the front end's own
};

}  // namespace zov::game::app
