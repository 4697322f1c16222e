#include "scene/NiMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zov::ni {
namespace {

// A quarter turn about z: x goes to y.
NiMatrix3 QuarterTurnZ() {
  NiMatrix3 m;
  m.m[0][0] = 0;
  m.m[0][1] = -1;
  m.m[1][0] = 1;
  m.m[1][1] = 0;
  return m;
}

TEST(NiMathTest, MatrixProductIsRowByColumnOnColumnVectors) {
  NiMatrix3 a;
  NiMatrix3 b;
  float v = 1.0f;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      a.m[r][c] = v;
      b.m[r][c] = 10.0f - v;
      v += 1.0f;
    }
  }
  const NiMatrix3 ab = a * b;
  EXPECT_EQ(ab.m[0][0], 1 * 9 + 2 * 6 + 3 * 3);
  EXPECT_EQ(ab.m[1][2], 4 * 7 + 5 * 4 + 6 * 1);
  EXPECT_EQ(QuarterTurnZ() * NiPoint3({1, 0, 0}), (NiPoint3{0, 1, 0}));
}

TEST(NiMathTest, ComposeAppliesTheLocalTransformFirst) {
  NiTransform parent;
  parent.rotation = QuarterTurnZ();
  parent.translation = {10, 0, 0};
  parent.scale = 2;
  NiTransform local;
  local.translation = {1, 0, 0};
  local.scale = 3;
  const NiTransform world = NiTransform::Compose(parent, local);
  EXPECT_EQ(world.scale, 6.0f);
  EXPECT_EQ(world.translation, (NiPoint3{10, 2, 0}));
  EXPECT_EQ(world.rotation, QuarterTurnZ());
  // Composing agrees with applying the two transforms one after the other.
  const NiPoint3 p{1, 2, 3};
  EXPECT_EQ(world * p, parent * (local * p));
}

TEST(NiMathTest, BoundingSphereOfPoints) {
  EXPECT_EQ(NiBoundingSphere::ComputeFromPoints({}), NiBoundingSphere{});
  const NiBoundingSphere one = NiBoundingSphere::ComputeFromPoints({{3, -4, 5}});
  EXPECT_EQ(one, (NiBoundingSphere{{3, -4, 5}, 0}));
  // Centred on the box, not the smallest sphere: the box of these three points is
  // [0, 4] x [0, 2], so the centre is (2, 1) although (2, 0) would enclose them tighter.
  const NiBoundingSphere s = NiBoundingSphere::ComputeFromPoints({{0, 0, 0}, {4, 0, 0}, {2, 2, 0}});
  EXPECT_EQ(s.center, (NiPoint3{2, 1, 0}));
  EXPECT_FLOAT_EQ(s.radius, std::sqrt(5.0f));
}

TEST(NiMathTest, FromAxisAngle) {
  NiMatrix3 m;
  m.m[0][1] = 7.0f;  // every entry is written
  NiMatrix3::FromAxisAngle(m, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(m, NiMatrix3::Identity());
  // A quarter turn about z, in this layout: row 0 (0, 1, 0), row 1 (-1, 0, 0).
  NiMatrix3::FromAxisAngle(m, 1.5707964f, 0.0f, 0.0f, 1.0f);
  const float expected[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6f) << r << ',' << c;
  }
  // It is the transpose of the column-vector rotation: M^T turns x towards y.
  const NiPoint3 turned = m.TransposeTimes({1, 0, 0});
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zov::ni
