#pragma once
// Small vector helpers the physics sources share.
#include <cmath>

#include "scene/NiMath.h"

namespace zov::phys {

// Component k (0 x, 1 y, 2 z) of p.
inline float Axis(const ni::NiPoint3& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); }

// The unit vector along axis k, scaled by sign.
inline ni::NiPoint3 UnitAxis(int k, float sign) {
  ni::NiPoint3 e;
  if (k == 0) e.x = sign;
  if (k == 1) e.y = sign;
  if (k == 2) e.z = sign;
  return e;
}

inline float Length(const ni::NiPoint3& v) { return std::sqrt(v.Dot(v)); }

}  // namespace zov::phys
