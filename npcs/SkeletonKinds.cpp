// The skeletons: the melee guard that keeps its facing while it strikes, the kamikaze that
// lights a fuse and runs at the player, and the thrower that taunts after a hit.
#include <algorithm>

#include "base/GameGlobals.h"
#include "characters/CharacterAnimation.h"
#include "effects/EmitterInstance.h"
#include "effects/Impact.h"
#include "npcs/NpcKinds.h"
#include "world/CharBody.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr int kSkeletonMoveAnimations[] = {13, 21, 22, 23, 25, 26};

// The effect stays with the skeleton's node: an emitter is born at it, an impact sticks to it.
void FollowWith(Character& skeleton, GameObject* effect, ni::NiAVObject* node) {
  if (auto* emitter = dynamic_cast<EmitterInstance*>(effect)) {
    emitter->SpawnNodeA = node;
  } else if (auto* impact = dynamic_cast<Impact*>(effect)) {
    skeleton.StickImpact(*impact, node);
  }
}

Def* FindLevelDef(const LevelData* level, const char* name) {
  return level != nullptr && level->Defs != nullptr ? level->Defs->Find(name) : nullptr;
}

}  // namespace

// ---- SkeletonGuard ----

void SkeletonGuard::UpdateMovement(float) {
  ReducedStep step;
  step.sneak = step.walk = 10.0f;
  step.run = 20.0f;
  if (RunReducedMovementStep(step)) UpdateAttackParticles();
}

void SkeletonGuard::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  ApplyFixedDamageHit(target, direction, flags, 15.0f, 75.0f);
}

void SkeletonGuard::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  if (!IsAnimationPlaying(59) && !IsAnimationPlaying(60)) SetRotate(rotationArg);
  if ((IsIdle() || IsPlayingAny(kSkeletonMoveAnimations)) && body) body->velocity = body->velocity + move;
}

// ---- SkeletonKamikaze ----

void SkeletonKamikaze::ReleaseModel() {
  StopAndClearSound(&kindVoice);  // the fuse sound
  GenericNpc::ReleaseModel();
}

void SkeletonKamikaze::UpdateMovement(float) {
  ReducedStep step;
  step.forceForward = fuseLit;
  step.turnScale = fuseLit ? 0.2f : 1.0f;
  step.sneak = step.walk = step.run = fuseLit ? 27.5f : NpcDef().walkSpeed;
  if (RunReducedMovementStep(step)) UpdateAttackParticles();
}

void SkeletonKamikaze::UpdateAnimation(float) {
  if (!model) return;
  const float s = UpdateMoveSpeed();
  if (fuseLit) {
    fuseTimer -= TickLength;
    // A wall or another body sets it off at once.
    const bool touched = body && (body->contactFlags & (phys::kCharTouchedBody | phys::kCharWall)) != 0;
    if (fuseTimer <= 0.0f || touched) {
      fuseTimer = 0.0f;
      fuseLit = false;
      TakeDamage(health, nullptr);
    }
    // Beeps every second at first, then every third of the time left, at least 0.1 s apart.
    const float t = fuseTimer;
    if (t < lastBeep - std::clamp(t / 3.0f, 0.1f, 1.0f)) {
      lastBeep = t;
      SetSoundRadius(PlaySoundEvent(103, nullptr, kRandomVariant, 0, Node.Get()), NpcDef().soundRadius);
    }
  }
  // A dead skeleton lights nothing, though the AI's last request may still be pending.
  if (!fuseLit && attackRequest0 && health > 0.0f) {
    fuseLit = true;
    fuseTimer = lastBeep = 7.5f;
    kindVoice = PlaySoundEvent(104, nullptr, 0, 0, Node.Get());
    SetSoundRadius(kindVoice, NpcDef().soundRadius);
  }
  if (health <= 0.0f) {
    if (!IsAnimationPlaying(77)) PlayOnce(77);
    SuppressAutomaticChoice();
  } else if (fuseLit) {
    PlayAnimation(FindSequence("kamikazerun"), false, true, false, 0.0f);
    SuppressAutomaticChoice();
  } else if (s > NpcDef().sneakSpeed * 0.5f) {
    PlayLooping(13);
    SuppressAutomaticChoice();
  }
  if (AutomaticChoiceAllowed()) PlayLooping(0);
  AdvanceAnimation();
}

void SkeletonKamikaze::TakeDamage(float amount, Character* attacker) {
  RunKindDamagePath(amount, attacker, KindBlast::kKamikaze);
}

void SkeletonKamikaze::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  ApplyFixedDamageHit(target, direction, flags, 40.0f, 200.0f);
}

void SkeletonKamikaze::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ApplyMovementUnrestricted(move, rotationArg);
}

void SkeletonKamikaze::UpdateAttackParticles() {
  if (health <= 0.0f) return;
  particleTimer += TickLength;
  if (particleTimer <= 1.0f) return;
  particleTimer = 0.0f;
  ni::NiAVObject* node = FindModelNode("polySurface6");
  Def* particles = FindLevelDef(Level, "skeleton_particles");
  if (node == nullptr || particles == nullptr) return;
  // The offset is taken against the followed node.
  FollowWith(*this, particles->SpawnEffect(*Level, rotation.GetColumn(0) * -0.5f, {0.0f, 1.0f, 0.0f}), node);
}

// ---- SkeletonRanged ----

void SkeletonRanged::UpdateAnimation(float dt) {
  const bool ended = finished || IsIdle() || currentSequence == nullptr;
  if (model && ended && (IsAnimationPlaying(47) || IsAnimationPlaying(59))) {
    // A taunt when the throw or the blow hit the player.
    if (attackConnected) {
      PlayOnce(98);
    } else {
      PlayLooping(0);
    }
    SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

void SkeletonRanged::TakeDamage(float amount, Character* attacker) {
  RunKindDamagePath(amount, attacker, KindBlast::kNone);
}

void SkeletonRanged::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  if (target == nullptr || currentSequence == nullptr) return;
  const CharacterAnimation* entry = FindAnimationEntry(currentSequence);
  if (entry == nullptr) return;
  const float damage = entry->hasDamage ? entry->damage : 0.0f;
  ApplyFixedDamageHit(target, direction, flags, damage, std::clamp(damage * 5.0f, 5.0f, 300.0f));
}

void SkeletonRanged::UpdateAttackParticles() {
  if (health <= 0.0f) return;
  particleTimer += TickLength;
  if (particleTimer <= 1.0f) return;
  particleTimer = 0.0f;
  ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
  Def* particles = FindLevelDef(Level, "skeleton_particles");
  if (node == nullptr || particles == nullptr) return;
  FollowWith(*this, particles->SpawnEffect(*Level, node->world.translation, {0.0f, 1.0f, 0.0f}), node);
}

}  // namespace zov::game
