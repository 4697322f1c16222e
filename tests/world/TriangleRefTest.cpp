/*
 * Runs ClosestPointOnTriangle on one point per region around a triangle in the plane y = 0:
 * inside, beyond a corner and outside an edge.
 */
#include "world/TriangleRef.h"

#include <gtest/gtest.h>

namespace zov::phys {
namespace {

using ni::NiPoint3;

TEST(TriangleRefTest, ClosestPointOnTriangleByRegion) {
  const NiPoint3 triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
  const struct {
    const char* region;
    NiPoint3 point;
    NiPoint3 expected;
  } cases[] = {
      {"over the inside: unchanged", {1, 5, 1}, {1, 5, 1}},
      {"beyond vertex 0", {-1, 2, -1}, {0, 0, 0}},
      {"beyond vertex 1", {6, 1, -1}, {4, 0, 0}},
      {"beyond vertex 2", {-1, -3, 6}, {0, 0, 4}},
      // Onto the edge's line, height included: the point's own height is projected away.
      {"outside edge 0-1", {2, 3, -2}, {2, 0, 0}},
      {"outside edge 0-2", {-2, 0, 3}, {0, 0, 3}},
      {"outside edge 1-2", {3, 0, 3}, {2, 0, 2}},
  };
  for (const auto& c : cases) {
    NiPoint3 p = c.point;
    // The point is changed in place, hence the copy. For (3, 0, 3) the share along edge 1-2 is 16
    // / 32 = 0.5, which gives (2, 0, 2).
    ClosestPointOnTriangle(p, triangle);
    EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.region;
    EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.region;
    EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.region;
  }
}

}  // namespace
}  // namespace zov::phys
