/*
 * Checks how the 2D screen grows sideways on displays wider than 4:3. The logical width follows
 * from the aspect ratio, and the anchor offsets, the mapped X positions and the camera frustum in
 * turn depend on that width. The width is a global, so tests set it through WidthScope.
 */
#include "shell/LogicalScreen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiCamera.h"
#include "scene/NiPointer.h"

namespace zov::game::app {
namespace {

// Puts the width back to 640 at the end of the scope, even when an assertion leaves the test
// early. It restores 640, not the previous value, so scopes should not be nested.
struct WidthScope {
  explicit WidthScope(int width) { LogicalScreenWidth = width; }
  ~WidthScope() { LogicalScreenWidth = 640; }
};

// The widths fit 480 times the aspect, taken to the nearest even number and held within 640..1706:
// 16:9 gives 853.3 and so 854, and 5:1 stops at 1706. NaN falls back to 640.
TEST(LogicalScreenTest, WidthFollowsTheAspect) {
  struct Case {
    const char* what;
    double aspect;
    int width;
  } cases[] = {
      {"4:3", 4.0 / 3.0, 640},     {"16:9", 16.0 / 9.0, 854},      {"21:9", 21.0 / 9.0, 1120},
      {"2560x1080", 2560.0 / 1080.0, 1138}, {"32:9", 32.0 / 9.0, 1706}, {"5:1", 5.0, 1706},
      {"5:4", 1.25, 640},          {"not a number", std::nan(""), 640},
  };
  for (const Case& c : cases) EXPECT_EQ(LogicalWidthForAspect(c.aspect), c.width) << c.what;
}

// At width 854 there are 214 extra units: a right anchor shifts by all of them, a centre anchor by
// 107. The unknown anchor 7 shifts by nothing.
TEST(LogicalScreenTest, AnchorsKeepTheirEdge) {
  struct Case {
    int width;
    int right, centre;
    float leftOf01, rightOf09, centreOf03;
  } cases[] = {
      {640, 0, 0, 0.1f, 0.9f, 0.3f},
      {854, 214, 107, static_cast<float>(0.1 * 640 / 854), static_cast<float>(1 - 0.1 * 640 / 854),
       static_cast<float>(0.5 - 0.2 * 640 / 854)},
      {1120, 480, 240, static_cast<float>(0.1 * 640 / 1120), static_cast<float>(1 - 0.1 * 640 / 1120),
       static_cast<float>(0.5 - 0.2 * 640 / 1120)},
      {1138, 498, 249, static_cast<float>(0.1 * 640 / 1138), static_cast<float>(1 - 0.1 * 640 / 1138),
       static_cast<float>(0.5 - 0.2 * 640 / 1138)},
      {1706, 1066, 533, static_cast<float>(0.1 * 640 / 1706), static_cast<float>(1 - 0.1 * 640 / 1706),
       static_cast<float>(0.5 - 0.2 * 640 / 1706)},
  };
  for (const Case& c : cases) {
    WidthScope scope(c.width);
    EXPECT_EQ(AnchorOffset(kAnchorNone), 0) << c.width;
    EXPECT_EQ(AnchorOffset(kAnchorLeft), 0) << c.width;
    EXPECT_EQ(AnchorOffset(kAnchorRight), c.right) << c.width;
    EXPECT_EQ(AnchorOffset(kAnchorCentre), c.centre) << c.width;
    EXPECT_EQ(AnchorOffset(7), 0) << c.width;
    EXPECT_FLOAT_EQ(MapScreenX(0.1f, kAnchorLeft), c.leftOf01) << c.width;
    EXPECT_FLOAT_EQ(MapScreenX(0.9f, kAnchorRight), c.rightOf09) << c.width;
    EXPECT_FLOAT_EQ(MapScreenX(0.3f, kAnchorCentre), c.centreOf03) << c.width;
    // The edges and the centre stay where they are.
    EXPECT_EQ(MapScreenX(0.0f, kAnchorLeft), 0.0f);
    EXPECT_EQ(MapScreenX(1.0f, kAnchorRight), 1.0f);
    EXPECT_EQ(MapScreenX(0.5f, kAnchorCentre), 0.5f);
    EXPECT_EQ(MapScreenX(0.3f, kAnchorNone), 0.3f);
  }
  WidthScope scope(854);
  EXPECT_NEAR(MapScreenX(0.1f, kAnchorLeft), 0.07494, 1e-5);
}

TEST(LogicalScreenTest, ScreenCamerasWidenOnlyBeyondFourThree) {
  ni::NiPointer<ni::NiCamera> camera = new ni::NiCamera;
  camera->SetFrustum({-0.77f, 0.77f, 0.51f, -0.51f, 0.1f, 1000.0f});
  ni::NiFrustum before = camera->frustum;
  WidenScreenCamera(*camera);
  EXPECT_EQ(camera->frustum, before);

  WidthScope scope(1706);
  WidenScreenCamera(*camera);
  // Only left and right are scaled, here by about 2.67; the vertical extent and the depth range
  // stay.
  float scale = 1706.0f / 640.0f;
  EXPECT_EQ(camera->frustum, (ni::NiFrustum{-0.77f * scale, 0.77f * scale, 0.51f, -0.51f, 0.1f, 1000.0f}));
}

}  // namespace
}  // namespace zov::game::app
