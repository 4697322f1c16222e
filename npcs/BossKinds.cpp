// OrlamBoss's cannon orders, pose and twin shot; the HighPriest's spell, attack and warp.
#include "npcs/BossKinds.h"

#include <algorithm>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/EffectDefs.h"
#include "effects/Ripple.h"
#include "scene/NiNode.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kBossRandomVariant = 0x2;

Def* FindBossLevelDef(const LevelData* level, const char* name) {
  return level != nullptr && level->Defs != nullptr ? level->Defs->Find(name) : nullptr;
}

}  // namespace

// ---- OrlamBoss ----

OrlamBoss::OrlamBoss(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                     const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

OrlamBoss::~OrlamBoss() {
  StopLoopVoices();
  ReleaseModel();
}

// Deliberately empty, so the base class movement does not run for this boss.
void OrlamBoss::UpdateMovement(float) {}

void OrlamBoss::UpdateAttackParticles() {}

bool OrlamBoss::FireCannon(const ni::NiPoint3& direction) {
  // Calls come in pairs, one direction each: the first only stores its value, the second turns
  // both into one pose. cannonCalls is therefore 0 or 1 here and stays inside the two slots used.
  cannonDirections[cannonCalls] = direction;
  if (cannonCalls++ == 0) return false;
  cannonCalls = 0;
  ni::NiPoint3 a = (cannonDirections[0] + cannonDirections[1]) * 0.5f;
  ni::NiPoint3::Normalize(a);
  const float elevation = a.Dot(rotation.GetColumn(1));
  // Twice the sideways part of the averaged direction, so the outermost pose is reached at 0.5,
  // about 30 degrees to the side.
  const float side = std::clamp(2.0f * (a.x * rotation.m[0][2] + a.z * rotation.m[2][2]), -1.0f, 1.0f);
  StopAnimation();
  // Rows of three poses: raised, level and lowered; each row runs left, centre, right.
  const int b = elevation > 0.0f ? 233 : elevation < -0.5f ? 239 : 236;
  ni::NiSequence* from = side > 0.0f ? animationTable[b + 1] : animationTable[b];
  ni::NiSequence* to = side > 0.0f ? animationTable[b + 2] : animationTable[b + 1];
  // A side of 0.4 blends from centre to right with weight 0.4; -0.4 blends from left to centre
  // with weight 0.6. At 0 the weight is 1 toward centre, so the two halves meet without a jump.
  const float weight = side > 0.0f ? side : side + 1.0f;
  CrossFadeAnimation(from, to, weight);
  if (from != nullptr) SetSequenceLooping(from, false);
  if (to != nullptr) SetSequenceLooping(to, false);
  // Together with the zeroed timer this lets UpdateAnimation play the new pose for kCannonPoseTime
  // instead of holding it at the fire key.
  attackRequest0 = true;
  cannonTimer = 0.0f;
  return false;
}

void OrlamBoss::SetFacing(const ni::NiMatrix3& facing) { SetRotate(facing); }

void OrlamBoss::UpdateAnimation(float) {
  if (!model) return;
  // Capped at the limit, so once the time is up the test below stays true until FireCannon resets
  // the timer.
  cannonTimer = std::min(cannonTimer + TickLength, kCannonPoseTime);
  if (!attackRequest0 || cannonTimer >= kCannonPoseTime) {
    SeekAnimationToKey("morph:firew", 0.0f);
    attackRequest0 = false;
  }
  AdvanceAnimation();
}

void OrlamBoss::OnAnimationEvent(float time, const char* key) {
  if (key == nullptr || !EqualsIgnoreCase(std::string_view(key), "morph:firew")) {
    GenericNpc::OnAnimationEvent(time, key);
    return;
  }
  ni::NiPoint3 origin = shotOrigin;
  if (ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front()) {
    // Brings the node to the time of the key before its world position is read.
    UpdateNodeAt(time, node);
    origin = node->world.translation;
  }
  // Read before the columns are rewritten below, so the sideways spacing comes from the
  // orientation held until now.
  const ni::NiPoint3 half = shotOrientation.GetColumn(2) * 0.5f;
  // Both shots fly along the direction of the first FireCannon call; the average of the two served
  // only to pick the pose.
  ni::NiPoint3 d = cannonDirections[0];
  ni::NiPoint3::Normalize(d);
  const ni::NiPoint3 third{-d.z, 0.0f, d.x};
  shotOrientation.SetColumn(0, d);
  shotOrientation.SetColumn(2, third);
  // For d = (1, 0, 0) the third axis is (0, 0, 1) and this product gives (0, 1, 0), which is up.
  shotOrientation.SetColumn(1, third.Cross(d));
  const int kind = NpcDef().behaviourKind;
  FireWeapon(kind, origin - half + d * 0.5f, shotOrientation, false, 0.0f);
  FireWeapon(kind, origin + half + d * 0.5f, shotOrientation, true, 0.0f);
}

// ---- HighPriest ----

void HighPriest::UpdateAnimation(float dt) {
  if (!model) return;
  GenericNPCDef& def = NpcDef();
  if (health <= 0.0f) {
    bool dying = false;
    for (int i = 77; i <= 81; ++i) dying = dying || IsAnimationPlaying(i);
    if (!dying && def.deathCount > 0) {
      // The unsigned modulus keeps the offset from going negative: a draw of 7 with 3 deaths gives
      // 77 + 1 = 78.
      const int index = 77 + static_cast<int>(Random() % static_cast<std::uint32_t>(def.deathCount));
      if (index <= 255) PlayOnce(index);
      PlaySoundEvent(1, nullptr, kBossRandomVariant, 0, Node.Get());
      SuppressAutomaticChoice();
    }
  } else {
    if (currentSequence == nullptr || finished || IsIdle()) {
      if (gestureRequestB) {
        // This request goes first and is only used up: no animation starts, and a waiting
        // gestureRequestA is not acted on in this pass.
        gestureRequestB = false;
      } else if (gestureRequestA) {
        attackConnected = false;
        PlayOnce(59);
        PlayKindSoundAt(10, GetTranslate());
        SuppressAutomaticChoice();
      }
    }
    // Renewed on each pass so that the base update does not replace the attack before it ends.
    if (IsAnimationPlaying(59) && !finished) SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

void HighPriest::OnAnimationEvent(float time, const char* key) {
  GenericNpc::OnAnimationEvent(time, key);
  if (key == nullptr) return;
  const std::string_view k(key);
  if (EqualsIgnoreCase(k, "morph:cast_spell")) {
    ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
    if (node == nullptr) return;
    UpdateNodeAt(time, node);
    shotOrigin = node->world.translation;
    shotOrigin.y += 7.0f;
    // Needs the raised origin set above, as the aim is taken from there. Without an agent the shot
    // uses whatever orientation was last stored.
    if (aiAgent) aiAgent->AimAt(shotOrigin, shotOrientation);
    FireWeapon(NpcDef().behaviourKind, shotOrigin, shotOrientation, false, 0.0f);
  } else if (EqualsIgnoreCase(k, "morph:hit_floor") && steering.warpPending) {
    StrikeFloor();
  }
}

void HighPriest::StrikeFloor() {
  LevelData& level = *Level;
  const ni::NiPoint3 foot = GetTranslate();
  // Spawned before the move at the end, so the effect marks the place being left.
  if (Def* warp = FindBossLevelDef(&level, "spell_warp")) warp->SpawnEffect(level, foot, GetTopPoint());
  RippleDef* ripples = nullptr;
  if (Def* found = FindBossLevelDef(&level, "HP_ripples")) {
    // A definition of another type under this name gives null, and the ripples are skipped while
    // the warp still happens.
    ripples = dynamic_cast<RippleDef*>(found);
  } else {
    ripples = CreateRippleDef(level, "HP_ripples", "Ripple_white_circle.tga", 0.0f);
  }
  if (ripples != nullptr) {
    ripples->Colour = {1.0f, 0.0f, 0.0f};
    ripples->Blend = 1;
    // The loop changes Rate on the definition itself, so the old value is kept and put back
    // afterwards.
    const float rate = ripples->Rate;
    ni::NiPoint3 p = foot;
    ni::NiMatrix3 turn;
    const phys::CharBody* shape = body.get();
    // Half extents of 2, 7.5 and 1.5 give a starting size of 10 and a climb of 1 per ripple;
    // without a body both are 0.
    const float r0 = shape != nullptr ? 5.0f * std::max(shape->halfExtents.x, shape->halfExtents.z) : 0.0f;
    const float rise = shape != nullptr ? shape->halfExtents.y * (2.0f / 15.0f) : 0.0f;
    const ni::NiMatrix3 step = ni::RotationY(0.20943951f);
    float w = r0;
    for (int i = 0; i < kFloorRipples; ++i) {
      const float t = static_cast<float>(i) / kFloorRipples;
      ripples->Rate = 1.0f + 0.75f * t;
      // Green adds up from 0, turning red into yellow: if there were ten ripples, t would go 0,
      // 0.1, 0.2, 0.3, 0.4 and green 0, 0.1, 0.3, 0.6, 1. The size w builds up the same way, by 2t
      // each time.
      ripples->Colour.g = std::min(ripples->Colour.g + t, 1.0f);
      w += 2.0f * t;
      ripples->SpawnRipple(level, OwnerRef, p, turn, 0.5f, 0.5f, 0.5f, w, w, ripples->HeightOffset);
      turn = turn * step;
      p.y += rise;
    }
    ripples->Rate = rate;
  }
  SetTranslate(steering.warpDestination);
  // Cleared so that another floor key does nothing until a new warp is pending.
  steering.warpPending = false;
}

}  // namespace zov::game
