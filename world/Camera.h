#pragma once

namespace zov::game {

// What the App uses of the level camera.
class Camera {
 public:
  virtual ~Camera() = default;
  // A screen flash from the current colour.
  virtual void StartFade(float r, float g, float b, float alpha, float duration, float hold, float further) = 0;
};

}  // namespace zov::game
