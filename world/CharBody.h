#pragma once
#include <cstdint>

#include "world/PhysObject.h"
#include "world/TriangleRef.h"

namespace zov::ni {
class NiAVObject;
}

namespace zov::phys {

class Physic;

// Contact flags of a character body, set by the last collision pass.
constexpr std::uint32_t kCharStepOrFloor = 0x01;   // stepped up, or touched a floor-like triangle
constexpr std::uint32_t kCharWall = 0x02;          // touched a wall-like triangle
constexpr std::uint32_t kCharPushedByWorld = 0x04;
constexpr std::uint32_t kCharTouchedBody = 0x08;
constexpr std::uint32_t kCharOnBody = 0x10;        // stands on a character or a held box
constexpr std::uint32_t kCharSpecial = 0x40;       // touched a special (0x10) triangle
constexpr std::uint32_t kCharClimbable = 0x80;     // touched a 0x10 + 0x40 triangle

// A character's body: an axis-aligned box moved by velocity and gravity and pushed out of
// other bodies and the level's triangles.
class CharBody : public PhysObject {
 public:
  static constexpr int kContactSlots = 8;
  static constexpr std::uint8_t kEmptySlot = 0xFF;

  // Links the body into the body list and, with a world, at the tail of its characters.
  CharBody(float hx, float hy, float hz, Physic* world);
  ~CharBody() override;

  void SetPosition(const ni::NiPoint3& p) override;
  void GetPosition(ni::NiPoint3& out) const override;
  void Integrate(float dt) override;
  bool IsWithinRadius(const ni::NiPoint3& centre, const float* radius) const override;
  bool RayTest(const ni::NiPoint3& origin, const ni::NiPoint3& direction, float* tHit,
               bool ignoreInside) const override;
  // An inactive body leaves its world's character list; an active one joins it again.
  void SetActive(bool value) override;
  void ForgetBody(const PhysObject* gone) override;
  // The contact slots on the tree go; the others close up in their order.
  void ForgetTree(const ni::NiBsp* gone) override;

  void ResetContacts();

  ni::NiPoint3 velocity;
  ni::NiPoint3 previousPosition;  // before the last integration, for the owner
  static constexpr std::int32_t kind = 1;  // only kind 1 takes part in the pair tests
  ni::NiPoint3 position;          // centre of the box
  std::uint8_t contactFlagBytes[kContactSlots];  // low flag byte of each slot's triangle
  TriangleRef contactSlots[kContactSlots];
  CharBody* nextInWorld = nullptr;
  Physic* world;
  ni::NiPoint3 halfExtents;
  std::uint32_t contactFlags = 0;
  bool movingDownOrGrounded = false;
  float stepHeight = 1.8f;
  float remainingStepHeight = 0.0f;  // within one collision substep
  bool noWorldPush = false;
  bool excludeOwnerModelCopy = false;  // also stops character-character pushes
  bool touchingBox = false;            // the last body contact was a rigid box
  PhysObject* lastContact = nullptr;
  bool held = false;
  bool heldByCharactersCopy = false;
  // Where this tick's sub-stepped pair tests and triangle sweep start; the sweep moves it
  // to the final position.
  ni::NiPoint3 worldCollisionStart;
  ni::NiAVObject* excludedNode = nullptr;
  bool ownerMark = false;  // the Player's; the world does not read it
  bool grounded = false;
};

}  // namespace zov::phys
