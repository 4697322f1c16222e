#pragma once
// The value types of positions, rotations, transforms, bounds, planes and colours:
// plain aggregates of 32-bit floats, copied by value.
#include <cmath>
#include <vector>

namespace zov::ni {

struct NiPoint3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  NiPoint3 operator+(const NiPoint3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  NiPoint3 operator-(const NiPoint3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  NiPoint3 operator-() const { return {-x, -y, -z}; }
  NiPoint3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float Dot(const NiPoint3& o) const { return x * o.x + y * o.y + z * o.z; }
  NiPoint3 Cross(const NiPoint3& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  bool operator==(const NiPoint3&) const = default;
  // No part a NaN or an infinity.
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  // Scales v to unit length and returns its old length; a vector of length 1e-6 or less
  // becomes the zero vector and 0 is returned.
  static float Normalize(NiPoint3& v);
  // The unit vector of a x b, or the zero vector when that is degenerate.
  static NiPoint3 NormalizedCross(const NiPoint3& a, const NiPoint3& b);
};

// Row-major: m[row][column]. Vectors are columns, so (M * v).x is row 0 dotted with v.
struct NiMatrix3 {
  float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  static NiMatrix3 Identity() { return NiMatrix3{}; }
  NiMatrix3 operator*(const NiMatrix3& other) const;
  NiPoint3 operator*(const NiPoint3& v) const;
  NiPoint3 GetColumn(int column) const { return {m[0][column], m[1][column], m[2][column]}; }
  void SetColumn(int column, const NiPoint3& v) {
    m[0][column] = v.x;
    m[1][column] = v.y;
    m[2][column] = v.z;
  }
  NiMatrix3 Transpose() const;
  // Transpose() * v without building the transpose.
  NiPoint3 TransposeTimes(const NiPoint3& v) const;
  // The rotation by `angle` radians about the axis (x, y, z), which callers pass as a
  // unit vector: it is not normalised.
  static void FromAxisAngle(NiMatrix3& out, float angle, float x, float y, float z);
  bool operator==(const NiMatrix3&) const = default;
};

// Rotations by `a` radians about one axis, rows as the game multiplies them:
// Rx (1, 0, 0), (0, cos, sin), (0, -sin, cos); Ry (cos, 0, -sin), (0, 1, 0), (sin, 0, cos);
// Rz (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
NiMatrix3 RotationX(float a);
NiMatrix3 RotationY(float a);
NiMatrix3 RotationZ(float a);

// Maps a point p to rotation * (scale * p) + translation.
struct NiTransform {
  NiMatrix3 rotation;
  NiPoint3 translation;
  float scale = 1.0f;

  // The world transform of a child whose local transform is `local`.
  static NiTransform Compose(const NiTransform& parent, const NiTransform& local);
  NiPoint3 operator*(const NiPoint3& p) const { return rotation * (p * scale) + translation; }
  bool operator==(const NiTransform&) const = default;
};

struct NiBoundingSphere {
  NiPoint3 center;
  float radius = 0.0f;

  // Centred on the middle of the points' axis-aligned box, which is not the smallest
  // enclosing sphere; callers depend on this exact centre.
  static NiBoundingSphere ComputeFromPoints(const std::vector<NiPoint3>& points);
  // Grows this sphere to enclose `other`.
  void Merge(const NiBoundingSphere& other);
  NiBoundingSphere Transform(const NiTransform& transform) const;
  bool operator==(const NiBoundingSphere&) const = default;
};

// Signed distance of p is normal . p - constant; the inside is where it is positive.
// rotation * (scale * point) + translation.
NiPoint3 TransformPoint(const NiMatrix3& rotation, const NiPoint3& point, float scale,
                        const NiPoint3& translation);

struct NiPlane {
  NiPoint3 normal;
  float constant = 0.0f;

  float Distance(const NiPoint3& p) const { return normal.Dot(p) - constant; }
  bool operator==(const NiPlane&) const = default;
};

struct NiColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  bool operator==(const NiColor&) const = default;
};

struct NiColorA {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const NiColorA&) const = default;
};

struct NiTexCoord {
  float u = 0.0f;
  float v = 0.0f;
  bool operator==(const NiTexCoord&) const = default;
};

// A camera's view volume in camera space: the side extents at unit distance, then the
// near and far distances.
struct NiFrustum {
  float left = -0.5f;
  float right = 0.5f;
  float top = 0.5f;
  float bottom = -0.5f;
  float nearDistance = 1.0f;
  float farDistance = 2.0f;
  bool operator==(const NiFrustum&) const = default;
};

// The part of the render target a camera draws to, in [0, 1] from the left and bottom.
struct NiViewport {
  float left = 0.0f;
  float right = 1.0f;
  float top = 1.0f;
  float bottom = 0.0f;
  bool operator==(const NiViewport&) const = default;
};

}  // namespace zov::ni
