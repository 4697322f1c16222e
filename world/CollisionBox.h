#pragma once
#include <cstdint>

#include "world/PhysObject.h"

namespace zov::phys {

class CharBody;
class Physic;

// Contact flags of a rigid box.
constexpr std::uint32_t kBoxFloor = 0x01;
constexpr std::uint32_t kBoxWall = 0x02;
constexpr std::uint32_t kBoxPushedByWorld = 0x04;
constexpr std::uint32_t kBoxTouchedBody = 0x08;
constexpr std::uint32_t kBoxVerticalContact = 0x10;
constexpr std::uint32_t kBoxHardImpact = 0x20;

// An oriented box with mass and inertia that tumbles, meets other boxes and bounces off
// the level's triangles.
class CollisionBox : public PhysObject {
 public:
  // Links the box into the body list and, with a world, at the tail of its boxes. A mass
  // below 1e-5 or not finite becomes 1.
  CollisionBox(float hx, float hy, float hz, float mass, Physic* world);
  ~CollisionBox() override;

  void SetPosition(const ni::NiPoint3& p) override;
  void GetPosition(ni::NiPoint3& out) const override;
  // Always advances by one tick; the argument is not used.
  void Integrate(float dt) override;
  bool IsWithinRadius(const ni::NiPoint3& centre, const float* radius) const override;
  bool RayTest(const ni::NiPoint3& origin, const ni::NiPoint3& direction, float* tHit,
               bool ignoreInside) const override;
  void ForgetBody(const PhysObject* gone) override;

  void SetVelocity(const ni::NiPoint3& v);
  void ApplyImpulseAt(const ni::NiPoint3& point, const ni::NiPoint3& impulse);
  bool IsAtRest() const;
  // One explicit step of length h.
  void Advance(float h);
  // The rotation's rate of change with the current angular velocity, as Advance takes it.
  ni::NiMatrix3 RotationRate() const;
  // Re-orthonormalizes the rotation, then the world inverse inertia and the velocities.
  void UpdateDerived();
  // The first part of UpdateDerived alone: Gram-Schmidt over the rotation's columns. A
  // column shorter than 1e-5 stays, and so do the columns after it.
  void Orthonormalize() { Orthonormalize(rotation); }
  static void Orthonormalize(ni::NiMatrix3& rotation);

  float mass;
  float inverseMass;
  ni::NiMatrix3 bodyInertia;
  ni::NiMatrix3 inverseBodyInertia;
  ni::NiPoint3 centre;
  ni::NiMatrix3 rotation;  // its columns are the box's axes in world space
  ni::NiPoint3 linearMomentum;
  ni::NiPoint3 angularMomentum;
  ni::NiMatrix3 worldInverseInertia;
  ni::NiPoint3 velocity;
  ni::NiPoint3 angularVelocity;
  float tuning[3] = {0.85f, 0.75f, 0.57f};  // kept for the owner
  ni::NiPoint3 force;   // for the next integration
  ni::NiPoint3 torque;
  bool fixed = false;
  static constexpr bool rotationLocked = false;
  std::uint32_t contactFlags = 0;
  static constexpr std::int32_t kind = 4;  // only kind 4 takes part in the pair tests
  ni::NiPoint3 halfExtents;
  CharBody* characterOnIt = nullptr;  // last to stand on or under the box
  CollisionBox* nextInWorld = nullptr;
  Physic* world;
};

}  // namespace zov::phys
