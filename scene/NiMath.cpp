/*
 * Builds, combines and applies the rotations, transforms and bounding spheres of the scene.
 * Vectors are columns, so in a product the right-hand rotation acts first, and a transform scales,
 * then rotates, then translates. Compose and TransformPoint keep that order, and bounds are
 * carried through the same transforms. The functions hold no shared state and can be called in any
 * order.
 */
#include "scene/NiMath.h"

#include <algorithm>
#include <cmath>

namespace zov::ni {

// The product is built in a separate matrix, so assigning it back to either operand, as in a = a *
// b, reads no half-written rows.
NiMatrix3 NiMatrix3::operator*(const NiMatrix3& other) const {
  NiMatrix3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row][col] =
          m[row][0] * other.m[0][col] + m[row][1] * other.m[1][col] + m[row][2] * other.m[2][col];
    }
  }
  return r;
}

NiPoint3 NiMatrix3::operator*(const NiPoint3& v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

float NiPoint3::Normalize(NiPoint3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Stops the division below from blowing up on a tiny length; callers can test the returned 0 to
  // spot a degenerate vector.
  if (length <= 1e-6f) {
    v = {};
    return 0.0f;
  }
  const float inverse = 1.0f / length;
  v = {v.x * inverse, v.y * inverse, v.z * inverse};
  return length;
}

NiPoint3 NiPoint3::NormalizedCross(const NiPoint3& a, const NiPoint3& b) {
  NiPoint3 v = a.Cross(b);
  Normalize(v);
  return v;
}

// A quarter turn takes (0, 1, 0) to (0, 0, -1): column 1 holds cos = 0 and -sin = -1.
NiMatrix3 RotationX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  NiMatrix3 r;
  r.m[1][1] = c, r.m[1][2] = s;
  r.m[2][1] = -s, r.m[2][2] = c;
  return r;
}

NiMatrix3 RotationY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  NiMatrix3 r;
  r.m[0][0] = c, r.m[0][2] = -s;
  r.m[2][0] = s, r.m[2][2] = c;
  return r;
}

// A quarter turn takes (1, 0, 0) to (0, -1, 0), the same sense as FromAxisAngle about (0, 0, 1).
NiMatrix3 RotationZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  NiMatrix3 r;
  r.m[0][0] = c, r.m[0][1] = s;
  r.m[1][0] = -s, r.m[1][1] = c;
  return r;
}

void NiMatrix3::FromAxisAngle(NiMatrix3& out, float angle, float x, float y, float z) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  out.m[0][0] = x * x * t + c;
  out.m[0][1] = x * y * t + s * z;
  out.m[0][2] = x * z * t - s * y;
  out.m[1][0] = x * y * t - s * z;
  out.m[1][1] = y * y * t + c;
  out.m[1][2] = y * z * t + s * x;
  out.m[2][0] = x * z * t + s * y;
  out.m[2][1] = y * z * t - s * x;
  out.m[2][2] = z * z * t + c;
}

NiMatrix3 NiMatrix3::Transpose() const {
  NiMatrix3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r.m[row][col] = m[col][row];
  }
  return r;
}

// For a pure rotation the transpose is the inverse, so this undoes operator* on a vector.
NiPoint3 NiMatrix3::TransposeTimes(const NiPoint3& v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
          m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

NiPoint3 TransformPoint(const NiMatrix3& rotation, const NiPoint3& point, float scale,
                        const NiPoint3& translation) {
  return rotation * (point * scale) + translation;
}

NiTransform NiTransform::Compose(const NiTransform& parent, const NiTransform& local) {
  NiTransform world;
  world.scale = parent.scale * local.scale;
  world.rotation = parent.rotation * local.rotation;
  // The child's offset is in parent units, so the parent's scale and rotation apply to it but the
  // child's own scale does not. With no rotation, parent scale 2 and translation 10, a local
  // offset of 3 lands at 2 * 3 + 10 = 16.
  world.translation = parent.rotation * (local.translation * parent.scale) + parent.translation;
  return world;
}

NiBoundingSphere NiBoundingSphere::ComputeFromPoints(const std::vector<NiPoint3>& points) {
  NiBoundingSphere sphere;
  if (points.empty()) return sphere;
  NiPoint3 lo = points[0];
  NiPoint3 hi = points[0];
  for (const NiPoint3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  sphere.center = (lo + hi) * 0.5f;
  float largest = 0.0f;
  // A second pass is needed because the centre is known only once every point has widened the box.
  // Squared distances are compared, so one square root at the end is enough.
  for (const NiPoint3& p : points) {
    const NiPoint3 d = p - sphere.center;
    largest = std::max(largest, d.Dot(d));
  }
  sphere.radius = std::sqrt(largest);
  return sphere;
}

void NiBoundingSphere::Merge(const NiBoundingSphere& other) {
  const float d = other.radius - radius;
  const NiPoint3 between = center - other.center;
  const float c = between.Dot(between);
  if (d < 0.0f && d * d >= c) return;  // other lies inside
  if (d >= 0.0f && d * d >= c) {       // this lies inside other
    *this = other;
    return;
  }
  // The new sphere spans both far ends on the line through the centres. Centre 0 with radius 1 and
  // other at x = 4 with radius 3 give d = 2 and e = 4, so the centre moves to 4 - 4 * 0.25 = 3 and
  // the radius becomes (1 + 3 + 4) / 2 = 4, covering -1 to 7.
  const float e = std::sqrt(c);
  if (e > 1e-6f) center = other.center + between * ((e - d) / (2.0f * e));
  radius = (radius + other.radius + e) * 0.5f;
}

NiBoundingSphere NiBoundingSphere::Transform(const NiTransform& transform) const {
  return {transform * center, transform.scale * radius};
}

}  // namespace zov::ni
