/*
 * Checks a rigid box body: its mass and inertia, its momenta and the velocities derived from them,
 * its rest test, its tick and its ray and radius queries. SetVelocity and ApplyImpulseAt change
 * the momenta and refresh the velocities themselves, while the rest test writes angularMomentum
 * directly and so calls UpdateDerived before it asks. The three lengths given to the constructor
 * are half extents along the box's own axes, which are the columns of its rotation. The ray query
 * is compared with a separate double-precision intersection against the twelve triangles of the
 * same box. Each test builds its own boxes, so no order between tests matters.
 */
#include "world/CollisionBox.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "base/GameGlobals.h"
#include "world/Physic.h"

namespace zov::phys {
namespace {

using ni::NiMatrix3;
using ni::NiPoint3;

// The smallest mass kept is 1e-5, inclusive: 9e-6 is replaced by 1 and 1e-5 stays. NaN and
// infinity are replaced too, so the inverse mass is finite and above zero in each case.
TEST(CollisionBoxTest, MassesThatCannotBeUsedBecomeOne) {
  const struct {
    float mass;
    float expected;
  } cases[] = {
      {0.0f, 1.0f},
      {-3.0f, 1.0f},
      {9e-6f, 1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f},
      {std::numeric_limits<float>::infinity(), 1.0f},
      {1e-5f, 1e-5f},
      {4.0f, 4.0f},
  };
  for (const auto& c : cases) {
    CollisionBox box(1.0f, 2.0f, 3.0f, c.mass, nullptr);
    EXPECT_EQ(box.mass, c.expected) << c.mass;
    EXPECT_EQ(box.inverseMass, 1.0f / c.expected) << c.mass;
  }
  CollisionBox box(1.0f, 2.0f, 3.0f, 2.0f, nullptr);
  // The moment about an axis is the mass times the sum of the squares of the other two half
  // extents, with no factor of a third: about x, 2 x (2^2 + 3^2) = 26.
  EXPECT_EQ(box.bodyInertia.m[0][0], 2.0f * (4.0f + 9.0f));
  EXPECT_EQ(box.bodyInertia.m[1][1], 2.0f * (1.0f + 9.0f));
  EXPECT_EQ(box.bodyInertia.m[2][2], 2.0f * (1.0f + 4.0f));
  EXPECT_EQ(box.inverseBodyInertia.m[2][2], 1.0f / 10.0f);
  EXPECT_EQ(box.bodyInertia.m[0][1], 0.0f);
}

TEST(CollisionBoxTest, AFlatBoxDoesNotTurnAboutItsFlatAxesInsteadOfSpinningToNaN) {
  // Half extents (2, 0, 0): the moments about y and z are 0 and have no inverse.
  CollisionBox box(2.0f, 0.0f, 0.0f, 1.0f, nullptr);
  // About x the moment is 1 x (0 + 0) = 0, and its inverse is stored as 0 instead of infinity.
  // About y and z it is 1 x (2^2 + 0) = 4.
  EXPECT_EQ(box.inverseBodyInertia.m[0][0], 0.0f);
  EXPECT_EQ(box.inverseBodyInertia.m[1][1], 1.0f / 4.0f);
  EXPECT_EQ(box.inverseBodyInertia.m[2][2], 1.0f / 4.0f);
  CollisionBox stick(0.0f, 0.0f, 0.0f, 1.0f, nullptr);
  // With all half extents 0, each inverse moment is 0, so an off-centre impulse can add angular
  // momentum but no spin. The exact comparisons below would also fail on NaN, which equals
  // nothing.
  stick.ApplyImpulseAt({1.0f, 1.0f, 1.0f}, {0.0f, 5.0f, 3.0f});
  for (int i = 0; i < 30; ++i) stick.Integrate(game::TickLength);
  EXPECT_EQ(stick.angularVelocity, (NiPoint3{0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(std::isfinite(stick.centre.x) && std::isfinite(stick.centre.y));
  EXPECT_EQ(stick.rotation, NiMatrix3{});
}

TEST(CollisionBoxTest, ImpulsesAndVelocitySetMomentaAndTheDerivedVelocities) {
  CollisionBox box(1.0f, 1.0f, 1.0f, 2.0f, nullptr);
  box.SetPosition({1.0f, 0.0f, 0.0f});
  box.SetVelocity({3.0f, 0.0f, 0.0f});
  EXPECT_EQ(box.linearMomentum, (NiPoint3{6.0f, 0.0f, 0.0f}));
  box.ApplyImpulseAt({1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 0.0f});
  EXPECT_EQ(box.linearMomentum, (NiPoint3{8.0f, 0.0f, 0.0f}));
  // Momentum (6 + 2) over mass 2 gives 4. No UpdateDerived call stands between, so the impulse
  // itself has to refresh both velocities.
  EXPECT_EQ(box.velocity, (NiPoint3{4.0f, 0.0f, 0.0f}));
  // r = (0, 1, 0): r x (2, 0, 0) = (0, 0, -2); inertia 2 x (1 + 1) = 4 about z.
  EXPECT_EQ(box.angularMomentum, (NiPoint3{0.0f, 0.0f, -2.0f}));
  EXPECT_EQ(box.angularVelocity, (NiPoint3{0.0f, 0.0f, -0.5f}));
}

// The cases bracket the limits on the squared speeds: the linear one lies between 0.18 and 0.22,
// the angular one between 0.09 and 0.1225. Of the contact flags tried, only the hard impact keeps
// a motionless box from resting.
TEST(CollisionBoxTest, AtRestNeedsSlowMotionsAndNoHardImpact) {
  const struct {
    NiPoint3 velocity;
    NiPoint3 angularMomentum;
    std::uint32_t flags;
    bool atRest;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, {}, 0, true},
      {{0.3f, 0.3f, 0.0f}, {}, 0, true},        // |v|^2 = 0.18
      {{0.3f, 0.3f, 0.2f}, {}, 0, false},       // 0.22
      {{}, {0.0f, 0.0f, 0.6f}, 0, true},        // omega 0.6 / 2 = 0.3, squared 0.09
      {{}, {0.0f, 0.0f, 0.7f}, 0, false},       // 0.1225
      {{}, {}, kBoxHardImpact, false},
      {{}, {}, kBoxFloor | kBoxWall | kBoxPushedByWorld, true},
  };
  for (const auto& c : cases) {
    CollisionBox box(1.0f, 1.0f, 0.0f, 1.0f, nullptr);  // inertia about z: 2
    box.SetVelocity(c.velocity);
    box.angularMomentum = c.angularMomentum;
    box.UpdateDerived();
    box.contactFlags = c.flags;
    EXPECT_EQ(box.IsAtRest(), c.atRest) << c.velocity.x << " " << c.angularMomentum.z << " " << c.flags;
  }
}

TEST(CollisionBoxTest, RotationIsMadeOrthonormalColumnByColumn) {
  CollisionBox box(1.0f, 1.0f, 1.0f, 1.0f, nullptr);
  box.rotation.SetColumn(0, {2.0f, 0.0f, 0.0f});
  box.rotation.SetColumn(1, {1.0f, 3.0f, 0.0f});
  box.rotation.SetColumn(2, {1.0f, 1.0f, 0.5f});
  box.UpdateDerived();
  // Each column loses its parts along the earlier ones and is then scaled to length 1: (1, 3, 0)
  // becomes (0, 3, 0), then (0, 1, 0); (1, 1, 0.5) becomes (0, 0, 0.5), then (0, 0, 1).
  // NiMatrix3{} is the identity.
  EXPECT_EQ(box.rotation, NiMatrix3{});

  // A column too short to have a direction stays, and so do the ones after it.
  box.rotation.SetColumn(0, {0.0f, 2.0f, 0.0f});
  box.rotation.SetColumn(1, {0.0f, 1e-6f, 0.0f});
  box.rotation.SetColumn(2, {5.0f, 0.0f, 0.0f});
  box.UpdateDerived();
  EXPECT_EQ(box.rotation.GetColumn(0), (NiPoint3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(box.rotation.GetColumn(1), (NiPoint3{0.0f, 1e-6f, 0.0f}));
  EXPECT_EQ(box.rotation.GetColumn(2), (NiPoint3{5.0f, 0.0f, 0.0f}));
}

TEST(CollisionBoxTest, InEmptySpaceABoxAdvancesOneTickWhateverTheArgument) {
  CollisionBox box(1.0f, 1.0f, 1.0f, 2.0f, nullptr);
  box.SetPosition({0.0f, 1000.0f, 0.0f});
  box.SetVelocity({6.0f, 0.0f, 0.0f});
  box.UpdateDerived();
  box.Integrate(5.0f);
  // The argument 5 has no effect on the distance, and the step uses the speed of 6 from before the
  // damping.
  EXPECT_FLOAT_EQ(box.centre.x, 6.0f * game::TickLength);
  EXPECT_EQ(box.centre.y, 1000.0f);
  EXPECT_EQ(box.contactFlags, 0u);
  EXPECT_FLOAT_EQ(box.velocity.x, 6.0f * 0.98f);  // fast: the lighter damping
  EXPECT_EQ(box.force, (NiPoint3{0.0f, -200.0f, 0.0f}));  // gravity for the next tick
  box.Integrate(game::TickLength);
  // Gravity is stored as a force at the end of a tick and acts in the next one, so the height
  // first changes in this second call.
  EXPECT_LT(box.centre.y, 1000.0f);

  // Fixed and inactive boxes stay.
  box.fixed = true;
  // The box still has its sideways speed and the stored gravity, so only the fixed flag can hold
  // it here.
  const NiPoint3 at = box.centre;
  box.Integrate(game::TickLength);
  EXPECT_EQ(box.centre, at);
}

// Double-precision ray against triangle, both sides; the entry parameter or none.
std::optional<double> RayTriangle(const NiPoint3& o, const NiPoint3& d, const NiPoint3& a,
                                  const NiPoint3& b, const NiPoint3& c) {
  const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  const double dd[3] = {d.x, d.y, d.z};
  const double p[3] = {dd[1] * e2[2] - dd[2] * e2[1], dd[2] * e2[0] - dd[0] * e2[2],
                       dd[0] * e2[1] - dd[1] * e2[0]};
  // The determinant is near 0 when the ray runs parallel to the triangle's plane. Its sign depends
  // on the side the ray comes from; dividing by the signed value makes u and v valid for both.
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double t0[3] = {double(o.x) - a.x, double(o.y) - a.y, double(o.z) - a.z};
  const double u = (t0[0] * p[0] + t0[1] * p[1] + t0[2] * p[2]) / det;
  if (u < 0.0 || u > 1.0) return std::nullopt;
  const double q[3] = {t0[1] * e1[2] - t0[2] * e1[1], t0[2] * e1[0] - t0[0] * e1[2],
                       t0[0] * e1[1] - t0[1] * e1[0]};
  const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
  if (v < 0.0 || u + v > 1.0) return std::nullopt;
  // The result counts in lengths of d, which need not be a unit vector, and is negative for a
  // triangle behind the origin; the caller drops those.
  return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
}

TEST(CollisionBoxTest, ARotatedBoxsRayAndRadiusTestsUseItsAxes) {
  // An unsymmetric rotation: rows and columns differ, so only the box's axes (the
  // columns) agree with a box drawn from its corners.
  CollisionBox box(3.0f, 1.0f, 0.5f, 1.0f, nullptr);
  box.SetPosition({2.0f, -1.0f, 4.0f});
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  NiMatrix3 yaw;  // about y
  yaw.m[0][0] = c, yaw.m[0][2] = s, yaw.m[2][0] = -s, yaw.m[2][2] = c;
  NiMatrix3 roll;  // about z
  const float c2 = std::cos(0.4f), s2 = std::sin(0.4f);
  roll.m[0][0] = c2, roll.m[0][1] = -s2, roll.m[1][0] = s2, roll.m[1][1] = c2;
  box.rotation = yaw * roll;
  // With a symmetric rotation, rows and columns would be the same and a query using the wrong ones
  // would still pass.
  ASSERT_NE(box.rotation, box.rotation.Transpose());

  NiPoint3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose the sign along x, y and z: corner 5 is (3, -1, 0.5). The
    // face table relies on this numbering.
    const NiPoint3 local{i & 1 ? 3.0f : -3.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 0.5f : -0.5f};
    corners[i] = box.centre + box.rotation * local;
  }
  // Faces as corner quads (each two triangles).
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

  std::mt19937 rng(24);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    const NiPoint3 origin = box.centre + NiPoint3{unit(rng) * 8, unit(rng) * 8, unit(rng) * 8};
    const NiPoint3 target = box.centre + NiPoint3{unit(rng) * 3, unit(rng) * 3, unit(rng) * 3};
    const NiPoint3 direction = target - origin;
    const NiPoint3 local = box.rotation.TransposeTimes(origin - box.centre);
    // Origins inside the box are skipped, since the triangles would give the exit point there and
    // not an entry.
    if (std::fabs(local.x) <= 3.0f && std::fabs(local.y) <= 1.0f && std::fabs(local.z) <= 0.5f) continue;
    std::optional<double> nearest;
    for (const auto& f : faces) {
      for (const auto& t : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
        auto hit = RayTriangle(origin, direction, corners[t[0]], corners[t[1]], corners[t[2]]);
        if (hit && *hit >= 0.0 && (!nearest || *hit < *nearest)) nearest = hit;
      }
    }
    float tHit = 2.0f;
    const bool hit = box.RayTest(origin, direction, &tHit, true);
    // Reference hits up to 0.001 or from 1.999 on are not judged, so rounding at the ray's start
    // or near the initial tHit of 2 cannot decide the result.
    if (nearest && *nearest > 1e-3 && *nearest < 1.999) {
      ASSERT_TRUE(hit) << i;
      EXPECT_NEAR(tHit, *nearest, 1e-4) << i;
      ++hits;
    } else if (!nearest) {
      EXPECT_FALSE(hit) << i;
    }
  }
  // Guards against a run in which hardly any ray met the box, which the loop alone would pass.
  EXPECT_GT(hits, 500);

  // The radius test: a point just off the long axis' end is near; the same distance
  // along the transposed axis is not.
  const NiPoint3 alongAxis = box.centre + box.rotation.GetColumn(0) * 3.4f;
  // Equally far from the centre, but in the box's axes this point is at about (0, -1.1, 3.2), some
  // 2.7 past the half extent of 0.5. The point along the column is only 0.4 past the end at 3,
  // inside the radius of 0.5.
  const NiPoint3 alongRow = box.centre + NiPoint3{box.rotation.m[0][0], box.rotation.m[0][1], box.rotation.m[0][2]} * 3.4f;
  const float radius = 0.5f;
  EXPECT_TRUE(box.IsWithinRadius(alongAxis, &radius));
  EXPECT_FALSE(box.IsWithinRadius(alongRow, &radius));
  box.active = false;
  EXPECT_FALSE(box.IsWithinRadius(alongAxis, &radius));
  // The ray starts 10 above the centre and meets the tilted box after about 8.9, well below this
  // starting value.
  float tHit = 100.0f;
  EXPECT_TRUE(box.RayTest(box.centre + NiPoint3{0, 10, 0}, {0, -1, 0}, &tHit, false))
      << "an inactive box still answers rays";
}

}  // namespace
}  // namespace zov::phys
