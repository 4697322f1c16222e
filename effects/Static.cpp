/*
 * Places a prop in the level and, for a box with physics, moves it on two springs. Spawn places
 * the object and Init clones the model, then makes either a collision box or entries in the
 * stage's collision tree. BasePosition and BaseRotation hold the resting pose; BobOffset and
 * RotationVector are laid over it, so the motion never builds up in the pose itself. Update
 * integrates both springs and moves the box, and PostUpdate follows an attached node and refreshes
 * the scene node.
 */
#include "effects/Static.h"

#include <cfloat>
#include <cmath>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/EffectDefs.h"
#include "scene/NiBsp.h"
#include "world/CharBody.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/LMTarget.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/Stage.h"
#include "world/StaticDef.h"
#include "characters/Player.h"

namespace zov::game {

namespace {

constexpr float kHalfPi = 1.57079632679490f;
constexpr float kSleepThreshold = 0.03f;   // motion below this counts as resting
constexpr float kLoopDistanceSquared = 3600.0f;  // the idle loop plays within 60 units
constexpr float kStaticBoxMass = 10.0f;

// The motion parameters of a StaticDef, by index.
enum MotionParameter { kBobDamping, kBobStiffness, kPush, kDepthLimit, kWobbleDamping, kWobbleStiffness, kKick };

// The axis must have unit length, or the result is scaled by its squared length.
ni::NiPoint3 ProjectOn(const ni::NiPoint3& v, const ni::NiPoint3& axis) { return axis * v.Dot(axis); }

// Null for a prop without an owner or with one that is not a stage; callers then leave the
// collision tree alone.
Stage* OwningStage(Owner* owner) { return owner != nullptr && owner->IsKind(2) ? static_cast<Stage*>(owner) : nullptr; }

}  // namespace

Static::~Static() {
  // The idle loop is this prop's alone: left playing, nothing could stop it.
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (LoopVoice != 0 && sound != nullptr && sound->IsPlaying(LoopVoice)) sound->StopSound(LoopVoice);
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  if (def.IsPolygon == 1) {
    if (Stage* stage = OwningStage(OwnerRef); stage != nullptr && stage->Bsp) stage->Bsp->RemoveMeshes(Node.Get());
  }
  AttachNode = nullptr;
  SceneClone = nullptr;
  Box.reset();
}

void Static::Init() {
  // A second call would otherwise add a second clone, box and light target.
  if (SceneClone) return;
  auto& def = static_cast<StaticDef&>(*DefRef);
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Model.Get());
  SceneClone = dynamic_cast<ni::NiNode*>(clone.Get());
  if (SceneClone) {
    Node->AttachChild(SceneClone.Get());
    SceneClone->flags &= static_cast<std::uint16_t>(~0x000F);
    SceneClone->local.translation = {};
    SceneClone->local.rotation = ni::NiMatrix3::Identity();
    SceneClone->UpdateProperties();
  }
  Node->UpdateDownward(Age, true);

  if (def.IsPolygon == 0) {
    const ni::NiMatrix3 rotation = GetRotate();
    // The prefix is matched without regard to case, so "Seesaw_Plank" counts. The length test
    // comes first and keeps shorter names out.
    Seesaw = def.Name.size() >= 7 && EqualsIgnoreCase(std::string_view(def.Name).substr(0, 7), "seesaw_");
    // The object's own x axis in world space as placed now. It is not updated by later calls to
    // SetRotate.
    SeesawAxis = rotation.GetColumn(0);
    ni::NiPoint3::Normalize(SeesawAxis);
    Box = Level->CreateCollisionBox(def.BoxHalfExtents[0], def.BoxHalfExtents[1], def.BoxHalfExtents[2], kStaticBoxMass);
    if (Box) {
      Box->owner = this;
      Box->rotation = rotation;
      // Not turned by the rotation here; later moves turn it.
      Box->SetPosition(GetTranslate() + ni::NiPoint3{def.BoxCenter[0], def.BoxCenter[1], def.BoxCenter[2]});
      Box->fixed = true;
    }
  } else if (def.IsPolygon == 1) {
    // The call made when the owner was set came before the clone existed and did nothing, so the
    // triangles are filed now.
    OnAttach();
  }

  CreateLight();
  ResetLight();
  if (LightManager* lights = Level->LightManagerRef.get()) {
    ni::NiPointer<LMTarget> target;  // the node holds it
    lights->AddTarget(target, {}, Node.Get());
  }
}

void Static::SetOwner(Owner* owner) {
  if (OwnerRef != nullptr && !OwnerRef->IsKind(2)) return;
  GameObject::SetOwner(owner);
}

void Static::OnAttach() {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  // Before Init the node holds no triangles; Init files them.
  if (def.IsPolygon != 1 || !SceneClone) return;
  if (Stage* stage = OwningStage(OwnerRef); stage != nullptr && stage->Bsp) {
    stage->Bsp->AddMeshes(Node.Get(), def.CollisionCode);
  }
}

void Static::OnDetach() {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  if (def.IsPolygon != 1 || !SceneClone) return;
  if (Stage* stage = OwningStage(OwnerRef); stage != nullptr && stage->Bsp) stage->Bsp->RemoveMeshes(Node.Get());
}

void Static::PlaceBox(const ni::NiPoint3& at) {
  if (!Box) return;
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  // The box centre is an offset in the object's space, so the rotation must already be set on the
  // object when this runs.
  Box->SetPosition(at + GetRotate() * ni::NiPoint3{def.BoxCenter[0], def.BoxCenter[1], def.BoxCenter[2]});
}

void Static::SetTranslate(const ni::NiPoint3& p) {
  // Stores the position without the bob; the offset is added only to what the node and the box
  // receive.
  BasePosition = p;
  const ni::NiPoint3 at = p + ni::NiPoint3{0.0f, BobOffset, 0.0f};
  GameObject::SetTranslate(at);
  PlaceBox(at);
}

void Static::SetRotate(const ni::NiMatrix3& m) {
  BaseRotation = m;
  ni::NiPoint3 n = RotationVector;
  const float a = std::sqrt(RotationVector.Dot(RotationVector));
  ni::NiPoint3::Normalize(n);
  ni::NiMatrix3 final = m;
  // For a smaller angle the axis has no dependable direction, so the base rotation is used
  // unchanged.
  if (a > 0.0001f) {
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float t = 1.0f - c;
    // Axis and angle to matrix. With n = (0, 0, 1) and 90 degrees the first row is (0, 1, 0) and
    // the second (-1, 0, 0), so a positive z component lowers the +x side. The contact push in
    // Update relies on this sign.
    ni::NiMatrix3 w;
    w.m[0][0] = n.x * n.x * t + c;
    w.m[0][1] = n.x * n.y * t + s * n.z;
    w.m[0][2] = n.x * n.z * t - s * n.y;
    w.m[1][0] = n.x * n.y * t - s * n.z;
    w.m[1][1] = n.y * n.y * t + c;
    w.m[1][2] = n.y * n.z * t + s * n.x;
    w.m[2][0] = n.x * n.z * t + s * n.y;
    w.m[2][1] = n.y * n.z * t - s * n.x;
    w.m[2][2] = n.z * n.z * t + c;
    final = w * m;
  }
  GameObject::SetRotate(final);
  if (!Box) return;
  Box->rotation = final;
  // As a move places it: the box's offset turns with the object, about the object's origin.
  PlaceBox(Node->local.translation);
}

void Static::ResetMotion() {
  RippleCooldown = FLT_MAX;
  PreviousBobAcceleration = 0.0f;
  BobOffset = 0.0f;
  RotationVector = {};
  AngularVelocity = {};
}

void Static::AttachTo(ni::NiAVObject* node) {
  if (node != nullptr && AttachNode) return;
  AttachNode = node;
  // Measured from BasePosition rather than the bobbing position, because SetTranslate adds
  // BobOffset again on every follow.
  if (node != nullptr) AttachOffset = BasePosition - node->world.translation;
}

bool Static::PostUpdate() {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  if (AttachNode) {
    // Only the node's position is followed; its rotation is not taken over.
    SetTranslate(AttachNode->world.translation + AttachOffset);
    UpdateNode();
  } else if (def.Animated || (def.PhysicsOn && Box)) {
    UpdateNode();
  }
  return true;
}

bool Static::HasContact(ni::NiPoint3& point) const {
  // The point is written only when this returns true; the caller must not read it otherwise.
  if (!Box || (Box->contactFlags & phys::kBoxVerticalContact) == 0 || Box->characterOnIt == nullptr) return false;
  Box->characterOnIt->GetPosition(point);
  return true;
}

float Static::Heading() const {
  const ni::NiMatrix3 r = const_cast<Static*>(this)->GetRotate();
  const float r12 = r.m[1][2];
  // Rounding can push the entry beyond 1 in size, where asin gives no number. At a tilt of 90
  // degrees m[0][2] and m[2][2] are both zero, so the heading is read from the first row instead.
  if (r12 > -1.0f && r12 < 1.0f) {
    const float tilt = std::asin(r12);
    if (tilt > -kHalfPi && tilt < kHalfPi) return -FastAtan2(r.m[0][2], r.m[2][2]);
    if (tilt <= -kHalfPi) return FastAtan2(-r.m[0][1], r.m[0][0]);
    return -FastAtan2(-r.m[0][1], r.m[0][0]);
  }
  if (r12 <= -1.0f) return FastAtan2(-r.m[0][1], r.m[0][0]);
  return -FastAtan2(-r.m[0][1], r.m[0][0]);
}

void Static::SoundsAndTouch(bool contact) {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  sound::GameSound* sound = Level->Sound;
  if (!contact) {
    Touched = false;
  } else if (!Seesaw && !Touched) {
    Touched = true;
    if (sound != nullptr && !def.JumpSounds.empty() && !sound->IsPlaying(ImpactVoice)) {
      const std::uint32_t sample = def.JumpSounds[static_cast<std::size_t>(Random()) % def.JumpSounds.size()];
      ImpactVoice = sound->PlaySoundAt(sample, GetTranslate(), false);
    }
  }
  if (sound == nullptr || Level->Player == nullptr) return;
  const ni::NiPoint3 offset = Level->Player->GetTranslate() - GetTranslate();
  if (offset.Dot(offset) < kLoopDistanceSquared) {
    if (!sound->IsPlaying(LoopVoice)) {
      LoopVoice = sound->PlaySoundAt(def.IdleSound, GetTranslate(), true);
      sound->SetRadius(LoopVoice, 15.0f);
    }
  } else if (LoopVoice != 0) {
    if (sound->IsPlaying(LoopVoice)) sound->StopSound(LoopVoice);
    // Zero marks that no loop is held, so the stop is not repeated on later ticks out of range.
    LoopVoice = 0;
  }
}

void Static::Ripples(float acceleration) {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  const float dt = TickLength;
  const float hx = def.BoxHalfExtents[0];
  const float h = def.BoxHalfExtents[1];
  const float hz = def.BoxHalfExtents[2];
  if (RippleCooldown == FLT_MAX) {
    RippleCooldown = 0.0f;
    // The ray starts h above the base and reaches h below it. With h = 2 and a hit after 1.5, the
    // offset is 2 - 1.5 + 0.1 = 0.6, just over the surface. If reach comes back unchanged, the
    // offset is 0.1 - h.
    float reach = 2.0f * h;
    ni::NiBsp::RayCast(BasePosition + ni::NiPoint3{0.0f, h, 0.0f}, {0.0f, -1.0f, 0.0f}, reach, 0,
                       ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
    GroundOffset = h - reach + 0.1f;
  }
  // The acceleration turning from downward to upward marks the moment for a ripple. Its strength
  // is the bob speed, capped at 1, and never lowers a stronger one still fading.
  if (std::fabs(BobVelocity) > kSleepThreshold && acceleration > 0.0f && PreviousBobAcceleration < 0.0f) {
    RippleStrength = std::min(std::max(RippleStrength, std::fabs(BobVelocity)), 1.0f);
  }
  if (RippleStrength > 0.1f && RippleCooldown <= 0.0f) {
    const float heading = Heading();
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    // Built from the heading alone, so the ripple lies level however far the prop is tilted.
    ni::NiMatrix3 turn;
    turn.m[0][0] = c;
    turn.m[0][2] = -s;
    turn.m[2][0] = s;
    turn.m[2][2] = c;
    // At strength 0.5 and hx = 2 the ripple grows from 2.2 to 0.75 * 2 + 2.2 = 3.7.
    const float grow = 1.5f * RippleStrength;
    def.Ripple->SpawnRipple(*Level, OwnerRef, BasePosition + ni::NiPoint3{0.0f, GroundOffset, 0.0f}, turn,
                            RippleStrength, 1.1f * hx, 1.1f * hz, grow * hx + 1.1f * hx, grow * hz + 1.1f * hz,
                            def.Ripple->HeightOffset);
    RippleCooldown = 1.0f;
  }
  if (RippleStrength > 0.0f) RippleStrength -= dt;
  PreviousBobAcceleration = acceleration;
  RippleCooldown -= dt;
}

bool Static::Update() {
  const auto& def = static_cast<const StaticDef&>(*DefRef);
  const float dt = TickLength;
  if (!def.PhysicsOn || !Box) {
    Age += dt;
    return true;
  }
  const float* p = def.PhysicsParameters;

  // Wobble: a damped spring on the rotation vector.
  const float angularSpeedSquared = AngularVelocity.Dot(AngularVelocity);
  // With damping d and stiffness k, the pull d*d + k*k and drag 2d give a swing that decays at
  // rate d and turns at k radians a second. For d = 1 and k = 3 that is a pull of 10 and a drag of
  // 2.
  const float stiffness = -(p[kWobbleDamping] * p[kWobbleDamping] + p[kWobbleStiffness] * p[kWobbleStiffness]);
  // Slow motion, below about 0.17 radians a second, is not damped, so a faint sway goes on.
  const float damping = angularSpeedSquared < 0.03f ? 0.0f : 2.0f * p[kWobbleDamping];
  ni::NiPoint3 a = RotationVector * stiffness - AngularVelocity * damping;
  if (angularSpeedSquared < 0.001f && RotationVector.Dot(RotationVector) < 0.001f && a.Dot(a) < 0.001f) {
    // A prop at rest is kicked so that it never looks frozen.
    const float r1 = RandomUnit();
    const float r2 = RandomUnit();
    a.x -= (r2 + 1.0f) * 10.0f * p[kKick];
    a.z -= r1 * 10.0f * p[kKick];
  }
  ni::NiPoint3 contactPoint;
  const bool contact = HasContact(contactPoint);
  if (contact) {
    const ni::NiPoint3 d = contactPoint - GetTranslate();
    // Pushes down the side the character stands on: one unit towards +x raises a.z by the kick,
    // which for a positive kick lowers that side.
    a.x -= d.z * p[kKick];
    a.z += d.x * p[kKick];
  }
  // Velocity is stepped first and the rotation uses the new value; the other order would feed
  // energy into the undamped spring.
  AngularVelocity = AngularVelocity + a * dt;
  // Both velocity and rotation are cut down to the axis, so pushes from the side cannot tip a
  // seesaw off its hinge.
  if (Seesaw) AngularVelocity = ProjectOn(AngularVelocity, SeesawAxis);
  RotationVector = RotationVector + AngularVelocity * dt;
  if (Seesaw) RotationVector = ProjectOn(RotationVector, SeesawAxis);
  // Passing the unchanged base lays the new RotationVector over it and turns the box too.
  SetRotate(BaseRotation);

  // Also guards the calls below: Ripples follows def.Ripple without testing it.
  const bool audible = def.Ripple != nullptr && Node->culledFrames == 0;
  if (audible) SoundsAndTouch(contact);

  // Bob: a damped spring on the height, pushed down by weight and when it comes to rest.
  const float bobDamping = std::fabs(BobVelocity) < 1.0f ? 0.0f : p[kBobDamping];
  float bob = -(p[kBobDamping] * p[kBobDamping] + p[kBobStiffness] * p[kBobStiffness]) * BobOffset -
              2.0f * bobDamping * BobVelocity;
  if ((Box->contactFlags & phys::kBoxVerticalContact) != 0) bob -= p[kPush];
  if (std::fabs(BobVelocity) < kSleepThreshold && std::fabs(bob) < kSleepThreshold &&
      std::fabs(BobOffset) < kSleepThreshold) {
    bob -= p[kPush];
  }
  BobVelocity += bob * dt;
  BobOffset += BobVelocity * dt;
  // With a limit of 0.5 and a velocity of -2, the offset becomes -0.49999 and the velocity 1.2.
  // The small margin leaves the prop just above the limit.
  if (BobOffset < -p[kDepthLimit]) {
    BobOffset = 0.00001f - p[kDepthLimit];
    if (BobVelocity < 0.0f) BobVelocity = -BobVelocity * 0.6f;
  }

  if (audible) Ripples(bob);

  const ni::NiPoint3 at = BasePosition + ni::NiPoint3{0.0f, BobOffset, 0.0f};
  // Written straight to the node, since BasePosition has not changed; PostUpdate refreshes the
  // node afterwards.
  Node->local.translation = at;
  PlaceBox(at);
  Age += dt;
  return true;
}

void ZsAttachStaticToNode(LevelData& level, const char* objectName, const char* nodeName) {
  if (objectName == nullptr || nodeName == nullptr || !level.TriggerManagerRef) return;
  // The node is looked up before GetOrCreate, so a wrong node name does not touch the trigger
  // entries.
  auto* node = dynamic_cast<ni::NiNode*>(FindObjectByName(level.SceneRoot.Get(), nodeName));
  if (node == nullptr) return;
  Trigger* entry = level.TriggerManagerRef->GetOrCreate(objectName);
  // The kind must be checked before bound is cast, because the cast itself verifies nothing.
  if (entry == nullptr || entry->kind != 1 || entry->bound == nullptr) return;
  auto* object = static_cast<GameObject*>(entry->bound);
  if (!object->DefRef->IsKind(DefKind::Static)) return;
  if (auto* prop = dynamic_cast<Static*>(object)) prop->AttachTo(node);
}

GameObject* StaticDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* instanceName) {
  if (owner == nullptr || !owner->IsKind(2) || !SpawnsInStage()) return nullptr;
  auto* object = new Static(&level, this);
  object->RippleCooldown = FLT_MAX;
  // Placing comes before Init, which reads the owner, position and rotation to set up collision.
  // Without a model Init is skipped, and the prop has neither clone nor box.
  object->Place(owner, instanceName, position, rotation);
  if (Model) object->Init();
  return object;
}

}  // namespace zov::game
