#pragma once

namespace zov::game::app {

// What the App calls of the memory-card manager (MemcardManager), so that the App core
// links without the menu code; tests put a double in its place.
class MemcardManagerBase {
 public:
  virtual ~MemcardManagerBase() = default;
  virtual void Init() = 0;
  virtual void Update() = 0;  // once per tick
  virtual void Draw() = 0;    // once per frame while active
  bool active = false;        // a flow runs or the dialog box is still up
};

}  // namespace zov::game::app
