#pragma once

namespace zov::game::app {

// What the App calls of the error overlay (ErrorOverlay), so that the App core links
// without the menu code; tests put a double in its place.
class ErrorOverlayBase {
 public:
  virtual ~ErrorOverlayBase() = default;
  virtual void Draw() = 0;  // once per frame, after the memory-card dialogs
};

}  // namespace zov::game::app
