/*
 * Keeps physics bodies in one global doubly linked list, which they join on construction and leave
 * on destruction, so that a body or tree that goes away can be forgotten by the rest. Also holds
 * the ray test against an axis-aligned box.
 */
#include "world/PhysObject.h"

#include <cfloat>
#include <cmath>

#include "world/PhysVector.h"

namespace zov::phys {
namespace {

PhysObject* g_listHead = nullptr;

constexpr float kParallelLimit = 1e-5f;

}  // namespace

PhysObject::PhysObject() {
  next = g_listHead;
  if (g_listHead) g_listHead->previous = this;
  g_listHead = this;
}

PhysObject::~PhysObject() {
  // Unlinks before the loop below, so the dying body is not visited itself.
  if (next) next->previous = previous;
  if (previous) {
    previous->next = next;
  } else if (g_listHead == this) {
    g_listHead = next;
  }
  for (PhysObject* body = g_listHead; body != nullptr; body = body->next) body->ForgetBody(this);
}

PhysObject* PhysObject::GetListHead() { return g_listHead; }

void PhysObject::ForgetTreeInEveryBody(const ni::NiBsp* gone) {
  for (PhysObject* body = g_listHead; body != nullptr; body = body->next) body->ForgetTree(gone);
}

bool PhysObject::IsWithinRadius(const ni::NiPoint3&, const float*) const { return false; }

bool PhysObject::RayTest(const ni::NiPoint3&, const ni::NiPoint3&, float*, bool) const { return false; }

void PhysObject::SetActive(bool value) { active = value; }

// tHit must hold the farthest accepted distance on entry and receives the hit distance.
bool RaySlabTest(const ni::NiPoint3& boxMin, const ni::NiPoint3& boxMax, const ni::NiPoint3& origin,
                 const ni::NiPoint3& direction, float* tHit, bool ignoreInside) {
  float tNear = -FLT_MAX;
  float tFar = FLT_MAX;
  for (int k = 0; k < 3; ++k) {
    const float o = Axis(origin, k);
    const float d = Axis(direction, k);
    const float lo = Axis(boxMin, k);
    const float hi = Axis(boxMax, k);
    if (std::fabs(d) >= kParallelLimit) {
      float t1 = (lo - o) / d;
      float t2 = (hi - o) / d;
      if (t1 > t2) {
        const float t = t1;
        t1 = t2;
        t2 = t;
      }
      if (t2 < tFar) tFar = t2;
      if (t1 > tNear) tNear = t1;
      // The ray is inside the box only where all three intervals overlap. From x = -2 along +x, a
      // box from -1 to 1 gives 1 to 3.
      if (tFar < tNear || tFar < 0.0f || tNear > *tHit) return false;
    } else if (o < lo || o > hi) {
      return false;
    }
  }
  if (tNear > 0.0f) {
    *tHit = tNear;
    return true;
  }
  // The origin is inside or on the box here, so the hit is the exit point.
  if (ignoreInside) return false;
  *tHit = tFar;
  return true;
}

}  // namespace zov::phys
