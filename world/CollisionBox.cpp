#include "world/CollisionBox.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "world/Physic.h"
#include "world/PhysVector.h"

namespace zov::phys {

using ni::NiMatrix3;
using ni::NiPoint3;

namespace {

// A zero moment (a box flat on that axis) has no inverse: no turn about that axis.
float InverseOrZero(float v) { return v != 0.0f ? 1.0f / v : 0.0f; }

// The products of NiMatrix3, term for term, where the compiler can inline them: the
// derived values are worked out several times in each tick.
inline NiMatrix3 Multiply(const NiMatrix3& a, const NiMatrix3& b) {
  NiMatrix3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row][col] = a.m[row][0] * b.m[0][col] + a.m[row][1] * b.m[1][col] + a.m[row][2] * b.m[2][col];
    }
  }
  return r;
}

// a times the transpose of b.
inline NiMatrix3 MultiplyTransposed(const NiMatrix3& a, const NiMatrix3& b) {
  NiMatrix3 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[row][col] = a.m[row][0] * b.m[col][0] + a.m[row][1] * b.m[col][1] + a.m[row][2] * b.m[col][2];
    }
  }
  return r;
}

inline NiPoint3 Multiply(const NiMatrix3& a, const NiPoint3& v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
          a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

}  // namespace

CollisionBox::CollisionBox(float hx, float hy, float hz, float m, Physic* w)
    : world(w) {
  halfExtents = {hx, hy, hz};
  mass = (std::isfinite(m) && m >= 1e-5f) ? m : 1.0f;
  inverseMass = 1.0f / mass;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      bodyInertia.m[i][j] = 0.0f;
      inverseBodyInertia.m[i][j] = 0.0f;
    }
  }
  bodyInertia.m[0][0] = mass * (hy * hy + hz * hz);
  bodyInertia.m[1][1] = mass * (hx * hx + hz * hz);
  bodyInertia.m[2][2] = mass * (hx * hx + hy * hy);
  for (int i = 0; i < 3; ++i) inverseBodyInertia.m[i][i] = InverseOrZero(bodyInertia.m[i][i]);
  UpdateDerived();
  if (world) world->AppendBox(this);
}

CollisionBox::~CollisionBox() {
  if (world) world->RemoveBox(this);
}

void CollisionBox::ForgetBody(const PhysObject* gone) {
  if (characterOnIt == gone) characterOnIt = nullptr;
}

void CollisionBox::SetPosition(const NiPoint3& p) { centre = p; }

void CollisionBox::GetPosition(NiPoint3& out) const { out = centre; }

void CollisionBox::Integrate(float) {
  if (!active || fixed) return;
  const std::vector<TriangleRef>& triangles =
      Physic::QueryTriangles(centre, 1.01f * Length(halfExtents), Physic::kQueryPhysics);
  contactFlags = 0;
  Physic::CollideBoxWorld(*this, triangles.data(), triangles.size());
  force = {};
  torque = {};
  if (angularVelocity.Dot(angularVelocity) < 1000000.0f) angularMomentum = angularMomentum * 0.9f;
  linearMomentum = linearMomentum * (velocity.Dot(velocity) >= 1.0f ? 0.98f : 0.9f);
  UpdateDerived();
  if (active) force = force + gravity * mass;
}

bool CollisionBox::IsWithinRadius(const NiPoint3& point, const float* radius) const {
  if (!active) return false;
  // The box's axes are the rotation's columns, as everywhere else.
  const NiPoint3 local = rotation.TransposeTimes(point - centre);
  const float r = *radius;
  return std::fabs(local.x) <= halfExtents.x + r && std::fabs(local.y) <= halfExtents.y + r &&
         std::fabs(local.z) <= halfExtents.z + r;
}

bool CollisionBox::RayTest(const NiPoint3& origin, const NiPoint3& direction, float* tHit,
                           bool ignoreInside) const {
  const NiPoint3 localOrigin = rotation.TransposeTimes(origin - centre);
  const NiPoint3 localDirection = rotation.TransposeTimes(direction);
  return RaySlabTest(-halfExtents, halfExtents, localOrigin, localDirection, tHit, ignoreInside);
}

void CollisionBox::SetVelocity(const NiPoint3& v) {
  velocity = v;
  linearMomentum = v * mass;
}

void CollisionBox::ApplyImpulseAt(const NiPoint3& point, const NiPoint3& impulse) {
  const NiPoint3 r = point - centre;
  linearMomentum = linearMomentum + impulse;
  angularMomentum = angularMomentum + r.Cross(impulse);
  velocity = NiPoint3{linearMomentum.x / mass, linearMomentum.y / mass, linearMomentum.z / mass};
  angularVelocity = worldInverseInertia * angularMomentum;
}

bool CollisionBox::IsAtRest() const {
  return velocity.Dot(velocity) <= 0.2f && angularVelocity.Dot(angularVelocity) <= 0.1f &&
         !(contactFlags & kBoxHardImpact);
}

NiMatrix3 CollisionBox::RotationRate() const {
  const NiPoint3& w = angularVelocity;
  NiMatrix3 spin;
  spin.m[0][0] = 0.0f;
  spin.m[0][1] = -w.z;
  spin.m[0][2] = w.y;
  spin.m[1][0] = w.z;
  spin.m[1][1] = 0.0f;
  spin.m[1][2] = -w.x;
  spin.m[2][0] = -w.y;
  spin.m[2][1] = w.x;
  spin.m[2][2] = 0.0f;
  return Multiply(spin, rotation);
}

void CollisionBox::Advance(float h) {
  if (!rotationLocked) {
    const NiMatrix3 change = RotationRate();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) rotation.m[i][j] = rotation.m[i][j] + h * change.m[i][j];
    }
  }
  centre = centre + linearMomentum * inverseMass * h;
  centre = centre + force * inverseMass * (h * h) * 0.5f;
  linearMomentum = linearMomentum + force * h;
  angularMomentum = angularMomentum + torque * h;
}

void CollisionBox::UpdateDerived() {
  Orthonormalize();
  worldInverseInertia = MultiplyTransposed(Multiply(rotation, inverseBodyInertia), rotation);
  velocity = linearMomentum * inverseMass;
  angularVelocity = Multiply(worldInverseInertia, angularMomentum);
}

void CollisionBox::Orthonormalize(NiMatrix3& rotation) {
  NiPoint3 c0 = rotation.GetColumn(0);
  float length = Length(c0);
  if (length >= 1e-5f) {
    c0 = c0 * (1.0f / length);
    rotation.SetColumn(0, c0);
    NiPoint3 c1 = rotation.GetColumn(1);
    c1 = c1 - c0 * c0.Dot(c1);
    length = Length(c1);
    if (length >= 1e-5f) {
      c1 = c1 * (1.0f / length);
      rotation.SetColumn(1, c1);
      NiPoint3 c2 = rotation.GetColumn(2);
      c2 = c2 - c0 * c0.Dot(c2) - c1 * c1.Dot(c2);
      length = Length(c2);
      if (length >= 1e-5f) rotation.SetColumn(2, c2 * (1.0f / length));
    }
  }
}

}  // namespace zov::phys
