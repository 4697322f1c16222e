#pragma once
#include "scene/NiMath.h"

namespace zov::ni {

// A rotation as w + xi + yj + zk.
struct Quaternion {
  float w = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static Quaternion FromRotation(const NiMatrix3& m);
  // The rotation matrix of a unit quaternion.
  NiMatrix3 ToRotation() const;
  // A corrected linear blend that stays within about 0.04% of unit length and needs no
  // square root. Callers negate `from` first when the two lie in opposite hemispheres.
  static Quaternion FastSlerp(float t, const Quaternion& from, const Quaternion& to);

  float Dot(const Quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
  Quaternion operator-() const { return {-w, -x, -y, -z}; }
  // Hamilton product.
  Quaternion operator*(const Quaternion& o) const;
  bool operator==(const Quaternion&) const = default;
};

}  // namespace zov::ni
