#pragma once

namespace zov::game::app {

class App;

enum class MenuCommand : int {
  Up = 0,      // up held, or the left stick above 0.4
  Down = 1,    // down held, or the stick below -0.4
  Left = 2,    // left held, or the stick left of -0.4
  Right = 3,   // right held, or the stick right of 0.4
  Accept = 4,  // A or start pressed
  Back = 5,    // B or back pressed
  Start = 6,   // start pressed
  XHeld = 7,   // X held
};

// One menu control on the App's active pad (pad 0 when none is active). Every command is
// false while that pad is unplugged, so menus wait for a pad. Held commands are true on
// every tick; callers count their own repeat delays.
bool MenuInput(App& app, MenuCommand command);

}  // namespace zov::game::app
