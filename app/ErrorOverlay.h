#pragma once

namespace zov::game::app {

class ErrorOverlay {
 public:
  virtual ~ErrorOverlay() = default;
  virtual void Draw() = 0;  // once per frame
};

}  // namespace zov::game::app
