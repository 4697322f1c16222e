#pragma once
#include "scene/NiCamera.h"
#include "scene/NiPointer.h"

namespace zov::game {

// What the App uses of the level camera.
class Camera {
 public:
  virtual ~Camera() = default;
  // A screen flash from the current colour.
  virtual void StartFade(float r, float g, float b, float alpha, float duration, float hold, float further) = 0;

  // The screen-space camera of the fade, drawn after the HUD; the HUD's quads hang on it.
  ni::NiPointer<ni::NiCamera> OverlayCamera;
};

}  // namespace zov::game
