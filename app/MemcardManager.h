#pragma once

namespace zov::game::app {

// The memory-card flow and its dialogs.
class MemcardManager {
 public:
  virtual ~MemcardManager() = default;
  virtual void Init() = 0;
  virtual void Update() = 0;  // once per tick
  virtual void Draw() = 0;    // once per frame while active
  bool active = false;
};

}  // namespace zov::game::app
