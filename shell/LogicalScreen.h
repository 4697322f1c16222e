#pragma once
#include <cstdint>

namespace zov::ni {
class NiCamera;
}

namespace zov::game::app {

// Width of the logical screen: the game lays out for 640 x 480 and the picture grows wider
// with the window, never taller. 640 until start-up sets it.
extern int LogicalScreenWidth;

// 2 x round(aspect x 240) with the aspect clamped to [4/3, 32/9]: even, 640..1706. An
// aspect that is not a number gives 640.
int LogicalWidthForAspect(double aspect);

enum ScreenAnchor : std::uint8_t {
  kAnchorNone = 0,
  kAnchorLeft = 1,
  kAnchorRight = 2,
  kAnchorCentre = 3,
};

// Pixel shift of an anchored element on the logical screen.
int AnchorOffset(std::uint8_t anchor);
// A horizontal position in 4:3 units (0 left edge, 1 right edge) on the widened screen.
float MapScreenX(float x, std::uint8_t anchor);
// Widens a screen-space camera whose frustum was made for 4:3.
void WidenScreenCamera(ni::NiCamera& camera);

}  // namespace zov::game::app
