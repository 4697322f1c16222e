#include "scene/Quaternion.h"

#include <cmath>

namespace zov::ni {

namespace {

// The normalisation step of FastSlerp approximates 1 / sqrt(v) by its tangent at
// kTangentPoint, stretched by kTangentScale so that the error is spread evenly.
constexpr double kTangentPoint = 0.9590659737586975;
constexpr double kTangentScale = 1.000311017036438;
const float kTangentValue = static_cast<float>(kTangentScale / std::sqrt(kTangentPoint));
const float kTangentSlope =
    static_cast<float>(kTangentScale * (-0.5 / (kTangentPoint * std::sqrt(kTangentPoint))));

float InverseSqrtStep(float v) {
  return kTangentValue + (v - static_cast<float>(kTangentPoint)) * kTangentSlope;
}

}  // namespace

Quaternion Quaternion::operator*(const Quaternion& o) const {
  return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

NiMatrix3 Quaternion::ToRotation() const {
  NiMatrix3 r;
  r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[0][1] = 2.0f * (x * y - w * z);
  r.m[0][2] = 2.0f * (x * z + w * y);
  r.m[1][0] = 2.0f * (x * y + w * z);
  r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r.m[1][2] = 2.0f * (y * z - w * x);
  r.m[2][0] = 2.0f * (x * z - w * y);
  r.m[2][1] = 2.0f * (y * z + w * x);
  r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  return r;
}

Quaternion Quaternion::FromRotation(const NiMatrix3& matrix) {
  const auto& m = matrix.m;
  Quaternion q;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    q.w = r / 2.0f;
    q.x = (m[2][1] - m[1][2]) * 0.5f / r;
    q.y = (m[0][2] - m[2][0]) * 0.5f / r;
    q.z = (m[1][0] - m[0][1]) * 0.5f / r;
    return q;
  }
  int i = m[0][0] < m[1][1] ? 1 : 0;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  const float r = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
  float* xyz[3] = {&q.x, &q.y, &q.z};
  *xyz[i] = r / 2.0f;
  q.w = (m[k][j] - m[j][k]) * 0.5f / r;
  *xyz[j] = (m[j][i] + m[i][j]) * 0.5f / r;
  *xyz[k] = (m[k][i] + m[i][k]) * 0.5f / r;
  return q;
}

Quaternion Quaternion::FastSlerp(float t, const Quaternion& a, const Quaternion& b) {
  const float c = a.Dot(b);
  const float spread = 1.0f - 0.8227968811988831f * c;
  const float k = 0.5854921936988831f * (spread * spread);
  float weight;
  if (t <= 0.5f) {
    weight = t * (1.0f + k * ((2.0f * t - 3.0f) * t + 1.0f));
  } else {
    const float u = 1.0f - t;
    weight = 1.0f - u * (1.0f + k * ((2.0f * u - 3.0f) * u + 1.0f));
  }
  Quaternion q{a.w + (b.w - a.w) * weight, a.x + (b.x - a.x) * weight,
               a.y + (b.y - a.y) * weight, a.z + (b.z - a.z) * weight};
  const float s = q.Dot(q);
  float scale = InverseSqrtStep(s);
  if (s <= 0.9152119755744934f) {
    scale = scale * InverseSqrtStep(scale * scale * s);
    if (s <= 0.6521196961402893f) scale = scale * InverseSqrtStep(scale * scale * s);
  }
  return {q.w * scale, q.x * scale, q.y * scale, q.z * scale};
}

}  // namespace zov::ni
