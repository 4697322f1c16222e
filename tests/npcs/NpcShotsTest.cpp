#include "npcs/NpcShots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zov::game {
namespace {

float FacingDeterminant(const ni::NiMatrix3& r) {
  const ni::NiPoint3 a = r.GetColumn(0), b = r.GetColumn(1), c = r.GetColumn(2);
  return a.Dot(b.Cross(c));
}

// The first column flies along d; the frame stays whole for a vertical d, where the cross
// with (0, 1, 0) vanishes.
TEST(NpcShotsTest, FacingOrientationIsAWholeFrameForEveryDirection) {
  struct Case {
    ni::NiPoint3 d;
    ni::NiPoint3 third;  // -s
  };
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
      {{0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}},
      {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},   // (0, 0, 1) x d = (-1, 0, 0)
      {{0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d.x << ", " << c.d.y << ", " << c.d.z);
    const ni::NiMatrix3 r = FacingOrientation(c.d);
    EXPECT_EQ(r.GetColumn(0), c.d);
    const ni::NiPoint3 third = r.GetColumn(2);
    EXPECT_NEAR(third.x, c.third.x, 1e-6f);
    EXPECT_NEAR(third.y, c.third.y, 1e-6f);
    EXPECT_NEAR(third.z, c.third.z, 1e-6f);
    EXPECT_NEAR(std::fabs(FacingDeterminant(r)), 1.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace zov::game
