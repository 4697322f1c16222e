#include "scene/NiMath.h"

#include <algorithm>
#include <cmath>

namespace zov::ni {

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

NiTransform NiTransform::Compose(const NiTransform& parent, const NiTransform& local) {
  NiTransform world;
  world.scale = parent.scale * local.scale;
  world.rotation = parent.rotation * local.rotation;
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
  for (const NiPoint3& p : points) {
    const NiPoint3 d = p - sphere.center;
    largest = std::max(largest, d.Dot(d));
  }
  sphere.radius = std::sqrt(largest);
  return sphere;
}

}  // namespace zov::ni
