/*
 * Moves a character's box by velocity and gravity and keeps the records of what it touched.
 * Integrate reads the contact flags gathered earlier, so they must still be in place when it runs;
 * it then leaves the step's start in worldCollisionStart. Contact slots are packed from the front,
 * and the first empty one ends the list. Joining and leaving the world's character list follows
 * the active state.
 */
#include "world/CharBody.h"

#include "world/Physic.h"

namespace zov::phys {

CharBody::CharBody(float hx, float hy, float hz, Physic* w) : world(w), halfExtents{hx, hy, hz} {
  ResetContacts();
  if (world) world->AppendCharacter(this);
}

CharBody::~CharBody() {
  if (world) world->RemoveCharacter(this);
}

void CharBody::ForgetBody(const PhysObject* gone) {
  if (lastContact == gone) lastContact = nullptr;
}

// Compacts in place: with slots A, B, C and B on the lost tree, C moves to slot 1 and slot 2 is
// emptied.
void CharBody::ForgetTree(const ni::NiBsp* gone) {
  int kept = 0;
  for (int i = 0; i < kContactSlots && contactFlagBytes[i] != kEmptySlot; ++i) {
    if (contactSlots[i].bsp == gone) continue;
    contactFlagBytes[kept] = contactFlagBytes[i];
    contactSlots[kept] = contactSlots[i];
    ++kept;
  }
  for (int i = kept; i < kContactSlots; ++i) {
    contactFlagBytes[i] = kEmptySlot;
    contactSlots[i] = TriangleRef{};
  }
}

// Both positions change together, so a placement does not read as movement; velocity and contacts
// stay.
void CharBody::SetPosition(const ni::NiPoint3& p) {
  position = p;
  previousPosition = p;
}

void CharBody::GetPosition(ni::NiPoint3& out) const { out = position; }

void CharBody::Integrate(float dt) {
  if (!active) return;
  excludeOwnerModelCopy = excludeOwnerModel;
  heldByCharactersCopy = heldByCharacters;
  if (excludeOwnerModelCopy) excludedNode = owner ? owner->GetBodyNode() : nullptr;

  grounded = false;
  // The first match wins, so floor contact overrides the special and climbable limits on falling
  // speed.
  if (contactFlags & (kCharStepOrFloor | kCharOnBody)) {
    grounded = true;
    if (velocity.y <= 0.0f) velocity.y = 0.0f;
  } else if (contactFlags & kCharSpecial) {
    if (velocity.y < -50.0f) velocity.y = -50.0f;
  } else if (contactFlags & kCharClimbable) {
    grounded = true;
    if (velocity.y < -1.0f) velocity.y = -1.0f;
  }
  if (held && !integrateWhenHeld) return;

  if (halveHorizontalVelocity) {
    velocity.x = velocity.x * 0.5f;
    velocity.z = velocity.z * 0.5f;
  }
  // Velocity changes first: from rest, gravity -10 and dt 0.1 give velocity -1 and a move of -0.1.
  velocity = velocity + gravity * dt;
  previousPosition = position;
  worldCollisionStart = position;
  position = position + velocity * dt;
  // A held body's step starts where it ends, leaving no distance to sweep.
  if (held) {
    previousPosition = position;
    worldCollisionStart = position;
  }
  movingDownOrGrounded = grounded || velocity.y < 0.0f;
}

bool CharBody::IsWithinRadius(const ni::NiPoint3& centre, const float* radius) const {
  if (!active) return false;
  const float r = *radius;
  // Tests against a cube of half-side r, so corners slightly beyond the true radius also pass.
  return position.x - halfExtents.x <= centre.x + r && position.x + halfExtents.x >= centre.x - r &&
         position.y - halfExtents.y <= centre.y + r && position.y + halfExtents.y >= centre.y - r &&
         position.z - halfExtents.z <= centre.z + r && position.z + halfExtents.z >= centre.z - r;
}

bool CharBody::RayTest(const ni::NiPoint3& origin, const ni::NiPoint3& direction, float* tHit,
                       bool ignoreInside) const {
  if (!active || skipRayTest) return false;
  return RaySlabTest(position - halfExtents, position + halfExtents, origin, direction, tHit,
                     ignoreInside);
}

void CharBody::SetActive(bool value) {
  // Compared before the base call, which receives the new value.
  const bool changed = value != active;
  PhysObject::SetActive(value);
  if (!world || !changed) return;
  if (value) {
    if (!world->HasCharacter(this)) world->AppendCharacter(this);
  } else {
    world->RemoveCharacter(this);
  }
}

void CharBody::ResetContacts() {
  for (int i = 0; i < kContactSlots; ++i) {
    contactFlagBytes[i] = kEmptySlot;
    contactSlots[i] = TriangleRef{};
  }
  contactFlags = 0;
}

}  // namespace zov::phys
