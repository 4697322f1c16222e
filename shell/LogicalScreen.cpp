/*
 * Fits a 640-wide layout to a wider picture. The offsets, positions and camera scale all derive
 * from LogicalScreenWidth, and at 640 they change nothing.
 */
#include "shell/LogicalScreen.h"

#include <cmath>

#include "scene/NiCamera.h"

namespace zov::game::app {

int LogicalScreenWidth = 640;

int LogicalWidthForAspect(double aspect) {
  constexpr double kNarrowest = 4.0 / 3.0;
  constexpr double kWidest = 32.0 / 9.0;
  if (!(aspect >= kNarrowest)) aspect = kNarrowest;  // NaN included
  if (aspect > kWidest) aspect = kWidest;
  // Doubling the rounded half keeps the width even: 16/9 gives 426.67, then 427, then 854.
  return 2 * static_cast<int>(std::lround(aspect * 240.0));
}

int AnchorOffset(std::uint8_t anchor) {
  int extra = LogicalScreenWidth - 640;
  if (anchor == kAnchorRight) return extra;
  if (anchor == kAnchorCentre) return extra / 2;
  return 0;
}

// An anchored element keeps its pixel distance from its edge or from the centre. At width 1280, x
// = 0.9 anchored right gives 1 - 0.1 / 2 = 0.95, which is 64 pixels from the edge both before and
// after.
float MapScreenX(float x, std::uint8_t anchor) {
  if (LogicalScreenWidth == 640) return x;
  double scale = LogicalScreenWidth / 640.0;
  switch (anchor) {
    case kAnchorLeft:
      return static_cast<float>(x / scale);
    case kAnchorRight:
      return static_cast<float>(1.0 - (1.0 - x) / scale);
    case kAnchorCentre:
      return static_cast<float>((x - 0.5) / scale + 0.5);
    default:
      return x;
  }
}

void WidenScreenCamera(ni::NiCamera& camera) {
  if (LogicalScreenWidth == 640) return;
  float scale = static_cast<float>(LogicalScreenWidth) / 640.0f;
  ni::NiFrustum frustum = camera.frustum;
  frustum.left *= scale;
  frustum.right *= scale;
  camera.SetFrustum(frustum);
}

}  // namespace zov::game::app
