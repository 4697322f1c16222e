#pragma once
#include <cstdint>
#include <memory>

#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/CollisionBox.h"
#include "world/GameObject.h"

namespace zov::game {

// A level prop of a StaticDef. A box static carries a kinematic collision box; a polygon
// static files its triangles into its stage's collision tree. A box static with physics on
// floats: it bobs and wobbles on springs, tilts under whoever stands on it, plays its
// idle loop near the player, sounds when touched and rings the water with ripples.
class Static : public GameObject {
 public:
  using GameObject::GameObject;
  ~Static() override;

  void Init() override;
  bool Update() override;
  bool PostUpdate() override;
  // Only a static without an owner, or owned by a stage, changes owner.
  void SetOwner(Owner* owner) override;
  // A polygon static's triangles are in its owning stage's collision tree: they leave one
  // stage and go into the next with the static.
  void OnAttach() override;
  void OnDetach() override;
  void SetTranslate(const ni::NiPoint3& p) override;
  void SetRotate(const ni::NiMatrix3& m) override;

  // The ground is probed again; the bob and wobble start from rest.
  void ResetMotion() override;
  // Follows the node from now on, keeping the present offset; null stops following. A
  // static that already follows a node keeps it.
  void AttachTo(ni::NiAVObject* node);

  std::unique_ptr<phys::CollisionBox> Box;
  ni::NiPointer<ni::NiNode> SceneClone;
  ni::NiPointer<ni::NiAVObject> AttachNode;
  ni::NiPoint3 AttachOffset;
  ni::NiPoint3 BasePosition;
  float BobOffset = 0.0f;
  float BobVelocity = 0.0f;
  float PreviousBobAcceleration = 0.0f;
  float RippleStrength = 0.0f;
  float RippleCooldown = 0.0f;  // seconds; FLT_MAX: the ground is still to be probed
  float GroundOffset = 0.0f;
  ni::NiMatrix3 BaseRotation;
  ni::NiPoint3 RotationVector;  // axis times angle in radians
  ni::NiPoint3 AngularVelocity;
  bool Seesaw = false;
  ni::NiPoint3 SeesawAxis;
  std::uint32_t LoopVoice = 0;
  std::uint32_t ImpactVoice = 0;
  bool Touched = false;

 private:
  bool HasContact(ni::NiPoint3& point) const;
  void SoundsAndTouch(bool contact);
  void Ripples(float acceleration);
  float Heading() const;
  void PlaceBox(const ni::NiPoint3& at);
};

// The level operation of the script native ZsAttachStaticToNode: the static bound to the
// named entry follows the node of that name in the level scene. Nothing without both
// names, the node, or a static behind the entry.
void ZsAttachStaticToNode(LevelData& level, const char* objectName, const char* nodeName);

}  // namespace zov::game
