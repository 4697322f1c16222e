#pragma once

namespace zov::game::app {

// Which menu owns the input: 0 the front end, 2 a load or options-save flow owns the panels,
// 3 the pause menu is open, 4 after the in-game save flow.
inline int MenuMode = 0;

// The three memory-card flows the front end runs once per process: 0 not run, 1 running,
// 2 done.
inline int OptionsLoadState = 0;
inline int ExtrasLoadState = 0;
inline int BootCheckState = 0;

}  // namespace zov::game::app
