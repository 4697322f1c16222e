// The weasels: the plain one gets dizzy when knocked back; the roller curls into a ball,
// rolls at the player immune to most damage, and gets dizzy instead of dying outright.
#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/CharacterAnimation.h"
#include "effects/Destructable.h"
#include "effects/EffectDefs.h"
#include "effects/Impact.h"
#include "npcs/NpcKinds.h"
#include "npcs/NpcShots.h"
#include "world/CharBody.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr const char* kWeaselRoot = "Weasel_01:Animation (Translational)";
constexpr int kWeaselMoveAnimations[] = {13, 21, 22, 23, 25, 26};

// Death kind 3 picks animation 78, 2 picks 79, any other 77.
int DeathAnimation(std::uint32_t deathKind) { return deathKind == 3 ? 78 : deathKind == 2 ? 79 : 77; }

// Tested on the attacker, not the weasel: these two animations are what lets damage through to a
// rolling WeaselRoll in TakeDamage.
bool WeaselHurtBySpecialAttack(const Character& c) { return c.IsAnimationPlaying(210) || c.IsAnimationPlaying(211); }

}  // namespace

// ---- Weasel ----

void Weasel::CreateModel() { CreateModelWithRootNode(kWeaselRoot); }

// Only raises the flag. The next UpdateAnimation starts the "dizzy" sequence and clears the flag
// when it finishes; until then ApplyMovement throws away the requested move.
void Weasel::Knockback() {
  dizzy = true;
  SpawnHeadHalo(1.5f);
}

// Deals exactly the remaining health. deathKind is set after TakeDamage so that 3 is the value
// left standing, which makes UpdateAnimation play 78.
void Weasel::Kill(Character* attacker) {
  TakeDamage(health, attacker);
  deathKind = 3;
}

void Weasel::OnAnimationEvent(float time, const char* key) {
  if (key != nullptr && EqualsIgnoreCase(key, "morph:lfdown") && IsAnimationPlaying(21)) {
    PlayKindSoundAt(51, GetTranslate());
  }
  GenericNpc::OnAnimationEvent(time, key);
}

void Weasel::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ni::NiPoint3 m = move;
  // Deaths 77 and 79 hang in place: gravity stays off until the animation finishes, then root
  // motion ends and gravity returns. Death 78, the one Kill selects, is not held and falls
  // normally.
  if (IsAnimationPlaying(77) || IsAnimationPlaying(79)) {
    if (finished) {
      EndRootMotion();
      if (body) body->gravity = {0.0f, -100.0f, 0.0f};
    } else {
      m = {};
      if (body) {
        body->velocity.y = 0.0f;
        body->gravity = {};
      }
    }
  }
  if (dizzy) m = {};
  GenericNpc::ApplyMovement(m, rotationArg);
}

// Picks death or dizziness before the base class runs, suppressing its automatic choice for as
// long as either lasts. Death is tested first, so a dizzy weasel at 0 health still dies.
void Weasel::UpdateAnimation(float dt) {
  if (model) {
    if (health <= 0.0f) {
      const int death = DeathAnimation(deathKind);
      if (!IsAnimationPlaying(death)) PlayOnce(death);
      SuppressAutomaticChoice();
    } else if (dizzy) {
      // The sequence is checked before finished, because finished may still belong to the previous
      // animation on the tick dizziness begins.
      if (!IsSequencePlaying("dizzy")) {
        PlayAnimation(FindSequence("dizzy"), true, false, true, 0.0f);
        SuppressAutomaticChoice();
      } else if (finished) {
        dizzy = false;
      } else {
        SuppressAutomaticChoice();
      }
    }
    // A hard landing.
    if (body && body->grounded && lastVelocity.y < -40.0f) PlayKindSoundAt(50, GetTranslate());
  }
  GenericNpc::UpdateAnimation(dt);
}

// ---- WeaselRoll ----

void WeaselRoll::CreateModel() { CreateModelWithRootNode(kWeaselRoot); }

void WeaselRoll::ReleaseModel() {
  StopAndClearSound(&kindVoice);  // the roll sound
  GenericNpc::ReleaseModel();
}

// Rolling trades steering for speed: a walk speed of 10 becomes 17.5, while turning drops to a
// tenth and forward motion is forced.
void WeaselRoll::UpdateMovement(float) {
  GenericNPCDef& def = NpcDef();
  const float scale = rolling ? 1.75f : 1.0f;
  ReducedStep step;
  step.forceForward = rolling;
  step.turnScale = rolling ? 0.1f : 1.0f;
  step.sneak = def.sneakSpeed * scale;
  step.walk = def.walkSpeed * scale;
  step.run = def.runSpeed * scale;
  if (RunReducedMovementStep(step)) UpdateAttackParticles();
}

void WeaselRoll::Knockback() {
  // Further knockbacks while dizzy are ignored, so no second halo is spawned.
  if (dizzy) return;
  dizzy = true;
  SpawnHeadHalo(1.0f);
}

// Leaves health and deathKind untouched, so a kill request only makes it dizzy, and does nothing
// if it already is.
void WeaselRoll::Kill(Character*) { Knockback(); }

void WeaselRoll::OnAnimationEvent(float time, const char* key) {
  if (key != nullptr && EqualsIgnoreCase(key, "morph:lfdown") && IsAnimationPlaying(21)) {
    PlayKindSoundAt(51, GetTranslate());
  }
  GenericNpc::OnAnimationEvent(time, key);
}

bool WeaselRoll::CanBeHit() {
  return !rolling && NpcDef().canBeHit && characterType != 7 && health > 0.0f;
}

void WeaselRoll::TakeDamage(float amount, Character* attacker) {
  // IsLevelCharacter has to come first, since the later terms dereference attacker. The special
  // attack matters only during a roll; otherwise damage passes from anyone.
  const bool special =
      IsLevelCharacter(attacker) && attacker->DefRef->IsKind(DefKind::Player) && WeaselHurtBySpecialAttack(*attacker);
  if (special || !rolling) GenericNpc::TakeDamage(amount, attacker);
}

// Outside a roll the base rules apply. During one, damage comes from the current animation's
// entry, and without an entry the target is not even pushed. Destructables take the damage
// whatever the flags say.
void WeaselRoll::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  if (!rolling) {
    GenericNpc::ApplyHit(target, direction, flags);
    return;
  }
  if (target == nullptr || currentSequence == nullptr) return;
  const CharacterAnimation* entry = FindAnimationEntry(currentSequence);
  if (entry == nullptr) return;
  const float damage = entry->hasDamage ? entry->damage : 0.0f;
  if (!target->DefRef->IsKind(DefKind::Character)) {
    if (target->DefRef->IsKind(DefKind::Destructable)) {
      if (auto* destructable = dynamic_cast<Destructable*>(target)) destructable->ApplyDamage(damage);
    }
    return;
  }
  const ni::NiPoint3 z = rotation.GetColumn(2);
  const ni::NiPoint3 push = direction.Dot(z) > 1.0f ? -z : z;
  auto* character = dynamic_cast<Character*>(target);
  // A target in the air is neither pushed nor hurt.
  if (character == nullptr || !character->body || !character->body->grounded) return;
  character->body->velocity = character->body->velocity + push * 150.0f;
  // The push above happens regardless of bit 0, which gates only the damage. Damage comes before
  // the sounds because the choice between 18 and 19 reads the health left afterwards.
  if ((flags & 1) != 0) character->TakeDamage(damage, this);
  if (target->DefRef->IsKind(DefKind::Player)) {
    const ni::NiPoint3 foot = GetTranslate();
    PlayKindSoundAt(23, foot);
    PlayKindSoundAt(character->health > 0.0f ? 18 : 19, foot);
  }
}

void WeaselRoll::SpawnHitEffect(int mode) {
  if (rolling) HitSweep("center", NpcDef().hitRadius, static_cast<std::uint32_t>(mode), false);
}

void WeaselRoll::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ni::NiPoint3 m = move;
  ni::NiMatrix3 r = rotationArg;
  // While either animation is unfinished, drops the move, the requested rotation and vertical
  // velocity; once finished, ends root motion instead.
  auto holdStill = [&](int a, int b) {
    if (!IsAnimationPlaying(a) && !IsAnimationPlaying(b)) return;
    if (finished) {
      EndRootMotion();
    } else {
      r = ni::NiMatrix3();
      m = {};
      if (body) body->velocity.y = 0.0f;
    }
  };
  holdStill(212, 214);
  holdStill(77, 80);
  if (rolling) {
    // The ball sits lower than the walking weasel.
    boundCenter = NpcDef().boundHeight * Node->local.scale * 0.5f;
  } else if (!IsAnimationPlaying(212) && !IsAnimationPlaying(214)) {
    SetRotate(r);
    if (model) model->local.translation.x = model->local.translation.z = 0.0f;
  }
  if (dizzy) m = {};
  // The move is added to the velocity, and only when idle or in a listed animation; 212 to 214 are
  // not in that list.
  if ((IsIdle() || IsPlayingAny(kWeaselMoveAnimations)) && body) body->velocity = body->velocity + m;
}

// Runs the roll as 212 (curl up), 213 (roll), 214 (uncurl). The first part turns health,
// dizziness, gesture and timer into requests; the second acts on them only when an automatic
// choice is allowed. Death and dizziness cut a roll short without playing 214.
void WeaselRoll::UpdateAnimation(float dt) {
  if (model) {
    const bool wasRolling = rolling;
    rollStartRequest = rollStopRequest = false;
    if (health <= 0.0f) {
      rolling = false;
      const int death = DeathAnimation(deathKind);
      if (!IsAnimationPlaying(death)) PlayOnce(death);
      SuppressAutomaticChoice();
    } else if (dizzy) {
      if (IsSequencePlaying("dizzy")) {
        if (finished) {
          dizzy = false;
        } else {
          SuppressAutomaticChoice();
        }
      } else {
        RemoveImpactEffects();
        rolling = rollStartRequest = rollStopRequest = false;
        PlayAnimation(FindSequence("dizzy"), true, false, true, 0.0f);
        SuppressAutomaticChoice();
      }
    } else if (gestureRequestA) {
      // A gesture during a roll is dropped and does not extend it. Otherwise it stays pending
      // until rolling becomes true, so a start that is not allowed this tick is tried again.
      if (rolling) {
        gestureRequestA = false;
      } else {
        rollStartRequest = true;
        rollTimer = 1.5f;
      }
    } else {
      rollTimer -= TickLength;
      if (rolling && rollTimer <= 0.0f) rollStopRequest = true;
      // Held at 0, the timer raises the stop request again each tick until the roll can actually
      // end.
      rollTimer = std::max(rollTimer, 0.0f);
    }
    if (AutomaticChoiceAllowed()) {
      // Must precede the rolling test: rolling is still true when a stop is requested, so the
      // other order would never reach 214.
      if (rollStopRequest) {
        rolling = false;
        if (!IsAnimationPlaying(214)) {
          PlayOnce(214);
          BeginRootMotion();
          ResetHitList();
        }
        SuppressAutomaticChoice();
      } else if (rolling) {
        if (!IsAnimationPlaying(213)) {
          kindVoice = PlaySoundEvent(52, nullptr, 0x2, 0, Node.Get());
          SetSoundRadius(kindVoice, NpcDef().soundRadius);
          PlayLooping(213, true);
          attackSweeping = true;  // every step of the roll sweeps
        }
        SuppressAutomaticChoice();
      } else if (rollStartRequest) {
        rolling = true;
        if (!IsAnimationPlaying(212)) {
          PlayOnce(212);
          PlayKindSoundAt(92, GetTranslate());
          BeginRootMotion();
          ResetHitList();
          SpawnWind();
        }
        SuppressAutomaticChoice();
      }
    }
    if (!rolling) {
      StopAndClearSound(&kindVoice);
      // True for one tick, whichever branch ended the roll. With a height of 8 at scale 1, the
      // centre goes from 4 back to 8.
      if (wasRolling) {
        // Back on its feet: the body centre rises again over the same feet.
        const ni::NiPoint3 foot = GetTranslate();
        boundCenter = NpcDef().boundHeight * Node->local.scale;
        SetTranslate(foot);
      }
    }
  }
  GenericNpc::UpdateAnimation(dt);
}

// Does nothing if the level library has no such ImpactDef. Scale and position are set after
// attaching, replacing the position given at spawn.
void WeaselRoll::SpawnWind() {
  if (Level == nullptr || Level->Defs == nullptr) return;
  auto* wind = dynamic_cast<ImpactDef*>(Level->Defs->Find("Weasel_Wind"));
  if (wind == nullptr) return;
  GameObject* spawned = wind->Spawn(*Level, &inventory, GetTranslate(), FacingOrientation(rotation.GetColumn(0)), nullptr);
  if (auto* impact = dynamic_cast<Impact*>(spawned)) {
    StickImpact(*impact, Node.Get());
    impact->SetScale(1.0f);
    impact->SetTranslate({0.0f, 6.0f, 0.0f});
  }
}

}  // namespace zov::game
