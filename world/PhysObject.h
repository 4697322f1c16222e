#pragma once
#include "scene/NiMath.h"
#include "world/BodyOwner.h"

namespace zov::ni {
class NiBsp;
}

namespace zov::phys {

// Base of every physics body. All bodies of every world sit on one process-wide list,
// newest first: integration and the body queries walk it in that order, so the order in
// which bodies were made decides ties.
class PhysObject {
 public:
  // Links the body at the head of the body list.
  PhysObject();
  PhysObject(const PhysObject&) = delete;
  PhysObject& operator=(const PhysObject&) = delete;
  // Unlinks the body from the body list, and every other body forgets it: a contact kept
  // past its pass (a body out of its world keeps its last) never names a freed body.
  virtual ~PhysObject();

  virtual void SetPosition(const ni::NiPoint3& p) = 0;
  virtual void GetPosition(ni::NiPoint3& out) const = 0;
  virtual void Integrate(float dt) = 0;
  // Whether the body's box meets the box around the sphere (a character) or the sphere
  // grown to the box's frame (a rigid box). False for an inactive body.
  virtual bool IsWithinRadius(const ni::NiPoint3& centre, const float* radius) const;
  // Slab test of origin + t x direction against the body's box. An entry no farther than
  // *tHit is a hit and becomes *tHit. From inside the box, the exit is the hit unless
  // ignoreInside is set.
  virtual bool RayTest(const ni::NiPoint3& origin, const ni::NiPoint3& direction, float* tHit,
                       bool ignoreInside) const;
  virtual void SetActive(bool active);
  // Drops what this body holds of `gone`, a body being freed.
  virtual void ForgetBody(const PhysObject* gone) { (void)gone; }
  // Drops what this body holds of `gone`, a collision tree being freed.
  virtual void ForgetTree(const ni::NiBsp* gone) { (void)gone; }
  // Every body forgets the tree. A body out of its world (asleep, frozen) keeps the contacts
  // of its last pass, and a stage streamed out frees its tree in the meantime.
  static void ForgetTreeInEveryBody(const ni::NiBsp* gone);

  static PhysObject* GetListHead();

  PhysObject* next = nullptr;
  PhysObject* previous = nullptr;
  ni::NiPoint3 gravity{0.0f, -100.0f, 0.0f};
  bool halveHorizontalVelocity = true;
  bool excludeOwnerModel = false;
  bool integrateWhenHeld = false;
  static constexpr bool heldByCharacters = false;
  bool skipRayTest = false;
  BodyOwner* owner = nullptr;  // the object that owns the body (a GameObject of the level)
  bool active = true;
};

// The slab test shared by both body kinds, on an axis-aligned box in the ray's frame.
bool RaySlabTest(const ni::NiPoint3& boxMin, const ni::NiPoint3& boxMax, const ni::NiPoint3& origin,
                 const ni::NiPoint3& direction, float* tHit, bool ignoreInside);

}  // namespace zov::phys
