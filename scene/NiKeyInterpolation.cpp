#include "scene/NiKeyInterpolation.h"

#include <cmath>

namespace zov::ni {

namespace {

// The keys around `time`: (a, a + 1) with a's time at or before it, or a single key when
// the time lies outside the keys (then `single` is set).
template <class Key>
std::uint32_t FindKeyPair(const std::vector<Key>& keys, float time, std::uint32_t& cursor,
                          bool& single) {
  const std::uint32_t last = static_cast<std::uint32_t>(keys.size() - 1);
  single = true;
  // Written so that a time that does not compare (NaN from a damaged controller's
  // frequency or phase) takes the first key: with one key there is no pair to search.
  if (!(time > keys[0].time)) {
    cursor = 0;
    return 0;
  }
  if (time >= keys[last].time) {
    cursor = last;
    return last;
  }
  single = false;
  // A cursor on the last key can only come from keys whose times do not compare (NaN in
  // a damaged file); it starts over too, so the search never reads past the last key.
  std::uint32_t a = cursor;
  if (a >= last || time < keys[a].time) a = 0;
  while (keys[a + 1].time <= time) {
    ++a;
    cursor = a;
  }
  return a;
}

template <class Key>
float Fraction(const Key& a, const Key& b, float time) {
  return (time - a.time) / (b.time - a.time);
}

float Hermite(float a, float b, float m0, float m1, float f) {
  const float d = b - a;
  return a + m0 * f + (3.0f * d - 2.0f * m0 - m1) * f * f + (m0 + m1 - 2.0f * d) * f * f * f;
}

Quaternion AxisTurn(int axis, float angle) {
  const float c = std::cos(angle / 2.0f);
  const float s = std::sin(angle / 2.0f);
  switch (axis) {
    case 0:
      return {c, s, 0.0f, 0.0f};
    case 1:
      return {c, 0.0f, s, 0.0f};
    default:
      return {c, 0.0f, 0.0f, s};
  }
}

}  // namespace

float InterpolateFloatKeys(const NiFloatKeyGroup& group, float time, std::uint32_t& cursor) {
  const std::vector<NiFloatKey>& keys = group.keys;
  if (keys.empty()) return 0.0f;
  bool single = false;
  const std::uint32_t i = FindKeyPair(keys, time, cursor, single);
  const NiFloatKey& a = keys[i];
  if (single) return a.value;
  const NiFloatKey& b = keys[i + 1];
  const float f = Fraction(a, b, time);
  switch (group.type) {
    case 1:
      return b.value * f + a.value * (1.0f - f);
    case 2:
      return Hermite(a.value, b.value, a.backwardTangent, b.forwardTangent, f);
    default:
      return a.value;
  }
}

NiPoint3 InterpolatePosKeys(const NiPosKeyGroup& group, float time, std::uint32_t& cursor) {
  const std::vector<NiPosKey>& keys = group.keys;
  if (keys.empty()) return {};
  bool single = false;
  const std::uint32_t i = FindKeyPair(keys, time, cursor, single);
  const NiPosKey& a = keys[i];
  if (single) return a.value;
  const NiPosKey& b = keys[i + 1];
  const float f = Fraction(a, b, time);
  switch (group.type) {
    case 1:
      return {b.value.x * f + a.value.x * (1.0f - f), b.value.y * f + a.value.y * (1.0f - f),
              b.value.z * f + a.value.z * (1.0f - f)};
    case 2: {
      const NiPoint3& m0 = a.backwardTangent;
      const NiPoint3& m1 = b.forwardTangent;
      return {Hermite(a.value.x, b.value.x, m0.x, m1.x, f),
              Hermite(a.value.y, b.value.y, m0.y, m1.y, f),
              Hermite(a.value.z, b.value.z, m0.z, m1.z, f)};
    }
    default:
      return a.value;
  }
}

std::uint8_t LookupVisKey(const std::vector<NiVisKey>& keys, float time, std::uint32_t& cursor) {
  if (keys.empty()) return 0;
  bool single = false;
  return keys[FindKeyPair(keys, time, cursor, single)].visible;
}

Quaternion EvaluateEulerRotation(NiEulerRotKeys& euler, float time) {
  static constexpr int kAxes[9][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1},
                                      {2, 1, 0}, {0, 1, 0}, {1, 2, 1}, {2, 0, 2}};
  float angles[3];
  for (int axis = 0; axis < 3; ++axis)
    angles[axis] = InterpolateFloatKeys(euler.angles[axis], time, euler.cursors[axis]);
  const int order = euler.axisOrder < 9 ? euler.axisOrder : 0;
  Quaternion result;
  for (int axis : kAxes[order]) result = AxisTurn(axis, angles[axis]) * result;
  return result;
}

}  // namespace zov::ni
