/*
 * Tests points and rays against a trigger volume that is a sphere, or a box when the radius is -1.
 * Contains measures along the box's own axes, while IntersectRay ignores them and tries the box
 * face by face, with Meet solving one line crossing in x and y and another in x and z. The ray's
 * length is both search limit and result, so one variable passed through several volumes ends at
 * the nearest hit.
 */
#include "script/TriggerVolume.h"

#include <algorithm>
#include <cmath>

namespace zov::game {

namespace {

// Slope given to a line with no run, to avoid dividing by zero. Meet branches on such lines first,
// so this value never enters a result.
constexpr float kVertical = 3.4028235e38f;

struct Point2 {
  float a, b;
};

// Where two lines of a plane meet, each given by two points; false for parallel lines
// (two vertical ones included), which have no single point.
bool Meet(Point2 p1, Point2 p2, Point2 q1, Point2 q2, Point2& out) {
  const float dp = p2.a - p1.a, dq = q2.a - q1.a;
  const float mp = dp != 0.0f ? (p2.b - p1.b) / dp : kVertical;
  const float mq = dq != 0.0f ? (q2.b - q1.b) / dq : kVertical;
  const bool vp = dp == 0.0f, vq = dq == 0.0f;
  if (vp && vq) return false;
  if (vp) {
    out = {p1.a, mq * p1.a + (q1.b - mq * q1.a)};
    return std::isfinite(out.b);
  }
  if (vq) {
    out = {q1.a, mp * q1.a + (p1.b - mp * p1.a)};
    return std::isfinite(out.b);
  }
  if (mq == mp) return false;
  const float kp = p1.b - mp * p1.a, kq = q1.b - mq * q1.a;
  // Lines b = a and b = 2 - a give mp 1, kp 0, mq -1, kq 2, hence a = -2 / -2 = 1 and b = -2 / -2
  // = 1.
  out = {(kp - kq) / (mq - mp), (mq * kp - kq * mp) / (mq - mp)};
  return std::isfinite(out.a) && std::isfinite(out.b);
}

}  // namespace

bool TriggerVolume::Contains(const ni::NiPoint3& point, float margin) const {
  // Only the y half extent tells a sized box from a volume without a shape.
  if (halfExtents.y <= 0.0f && radius == -1.0f) return false;
  const ni::NiPoint3 d = point - centre;
  if (radius != -1.0f) return (radius + margin) * (radius + margin) >= d.Dot(d);
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d.Dot(axes.GetColumn(i))) > e[i] + margin) return false;
  }
  return true;
}

bool TriggerVolume::IntersectRay(const ni::NiPoint3& o, const ni::NiPoint3& u, float& length) const {
  if (radius != -1.0f) {
    const float r = radius;
    const ni::NiPoint3 toCentre = centre - o;
    if (toCentre.Dot(toCentre) < r * r) {
      length = 0.0f;
      return true;
    }
    // The direction must have unit length, or t is not a distance. A negative t means the centre
    // lies behind the origin.
    const float t = u.Dot(toCentre);
    if (t < 0.0f) return false;
    const ni::NiPoint3 closest = o + u * t - centre;
    if (closest.Dot(closest) >= r * r) return false;
    const ni::NiPoint3 fromCentre = o - centre;
    const float b = fromCentre.Dot(u);
    // A rounding step can make the root's argument slightly negative near a graze.
    const float s = std::sqrt(std::max(0.0f, b * b + r * r - fromCentre.Dot(fromCentre)));
    // With the centre 10 ahead and radius 2, b is -10 and s is 2: the candidates are 8 and 12, and
    // the nearer one wins.
    const float hit = std::min(std::fabs(s + b), std::fabs(b - s));
    if (hit >= length) return false;
    length = hit;
    return true;
  }
  // The box is taken axis-aligned; its top face is not tested.
  const ni::NiPoint3 mn = centre - halfExtents, mx = centre + halfExtents;
  const ni::NiPoint3 e = o + u * length;
  const ni::NiPoint3 faces[5][2] = {
      {{mn.x, mn.y, mx.z}, {mx.x, mx.y, mx.z}},  // z maximum
      {{mn.x, mn.y, mn.z}, {mx.x, mx.y, mn.z}},  // z minimum
      {{mn.x, mn.y, mn.z}, {mn.x, mx.y, mx.z}},  // x minimum
      {{mx.x, mn.y, mn.z}, {mx.x, mx.y, mx.z}},  // x maximum
      {{mn.x, mn.y, mn.z}, {mx.x, mn.y, mx.z}},  // y minimum
  };
  // Distances are compared squared, so the root is taken once, for the winner.
  float best = length * length;
  bool found = false;
  for (const auto& face : faces) {
    const ni::NiPoint3& a = face[0];
    const ni::NiPoint3& b = face[1];
    Point2 xy, xz;
    if (!Meet({a.x, a.y}, {b.x, b.y}, {o.x, o.y}, {e.x, e.y}, xy)) continue;
    if (!Meet({a.x, a.z}, {b.x, b.z}, {o.x, o.z}, {e.x, e.z}, xz)) continue;
    const ni::NiPoint3 p{xz.a, xy.b, xz.b};
    // A face is flat along one axis; without this slack, rounding could reject a point lying on
    // it.
    const ni::NiPoint3 lo{std::min(a.x, b.x) - 0.01f, std::min(a.y, b.y) - 0.01f, std::min(a.z, b.z) - 0.01f};
    const ni::NiPoint3 hi{std::max(a.x, b.x) + 0.01f, std::max(a.y, b.y) + 0.01f, std::max(a.z, b.z) + 0.01f};
    if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) continue;
    const ni::NiPoint3 d = p - o;
    const float d2 = d.Dot(d);
    if (d2 < best) {
      best = d2;
      found = true;
    }
  }
  if (found) length = std::sqrt(best);
  return found;
}

}  // namespace zov::game
