// The fish, the carnivorous plant, the chicken walker and the crocodile.
#include "npcs/WaterKinds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

// ---- AquaFish ----

void AquaFish::UpdateAnimation(float) {
  if (!model) return;
  GenericNPCDef& def = NpcDef();
  const float s = UpdateMoveSpeed();
  // True only on the tick after a loss: previousHealth is overwritten below, so one wound starts
  // at most one flinch.
  const bool hurt = health != previousHealth && health < previousHealth;
  previousHealth = health;
  auto playsAny = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (IsAnimationPlaying(i)) return true;
    }
    return false;
  };
  if (health <= 0.0f) {
    // With deathCount 3 this picks one of 77 to 79. The playsAny test keeps a new one from being
    // drawn each tick, and the count test keeps the remainder from dividing by zero.
    if (!playsAny(77, 81) && def.deathCount > 0) PlayOnce(77 + Random() % def.deathCount);
    SuppressAutomaticChoice();
  } else if (hurt) {
    if (!playsAny(71, 73) && def.group71Count > 0) PlayOnce(71 + Random() % def.group71Count);
    SuppressAutomaticChoice();
  } else if (finished || IsIdle() || currentSequence == nullptr) {
    // The switch lies midway between the two speeds: with a walk of 4 and a run of 10, anything
    // below 7 plays 13 and the rest 21.
    PlayLooping(s < def.walkSpeed + (def.runSpeed - def.walkSpeed) * 0.5f ? 13 : 21);
    SuppressAutomaticChoice();
  }
  if (AutomaticChoiceAllowed()) PlayLooping(13);
  AdvanceAnimation();
}

void AquaFish::TakeDamage(float amount, Character* attacker) {
  if (health == 0.0f) return;
  // The lethal blow must be recognised before the damage is applied, because the comparison needs
  // the health that was left. The blast and its sweep therefore come ahead of the death itself.
  if (amount >= health) {
    if (Level != nullptr) Level->CreateExplosionAt(InstanceName ? InstanceName->c_str() : nullptr, 3);
    HitSweep("center", 5.0f, 2, false);
  }
  // Character's version is called directly, so the sounds and the AI's notice follow here.
  Character::TakeDamage(amount, attacker);
  if (amount > 0.0f) {
    const ni::NiPoint3 at = GetTranslate();
    if (health > 0.0f) {
      PlayKindSoundAt(2, at);
    } else {
      if (IsSoundPlaying(idleLoopVoice)) StopSound(&idleLoopVoice, false);
      if (deathVoice == 0) deathVoice = PlayKindSoundAt(0, at);
    }
  }
  if (aiAgent && IsLevelCharacter(attacker)) aiAgent->OnDamaged(amount, attacker);
}

void AquaFish::OnContact(Character* other, float, bool) {
  if (other == nullptr || health <= 0.0f) return;  // a dead fish bites nobody
  other->TakeDamage(50.0f, this);
  // The bite costs the fish its life: maxHealth covers whatever health is left, which takes the
  // lethal branch of TakeDamage and sets off the blast. The other character is bitten first.
  TakeDamage(maxHealth, other);
}

// ---- CarnivorousPlant ----

void CarnivorousPlant::UpdateAnimation(float dt) {
  Player* player = Level != nullptr ? Level->Player : nullptr;
  // The requests are withdrawn before the base update reads them, so the plant does not snap at a
  // dead Player.
  if (player != nullptr && player->health <= 0.0f) {
    attackRequest0 = false;
    gestureRequestA = false;
  }
  // Killed with the Player in its mouth, it never comes to its spitting key: the death lets go.
  if (player != nullptr && health <= 0.0f && player->GetGrabber() == this) player->ReleaseGrab(false);
  GenericNpc::UpdateAnimation(dt);
}

void CarnivorousPlant::OnAnimationEvent(float time, const char* key) {
  GenericNpc::OnAnimationEvent(time, key);
  Player* player = Level != nullptr ? Level->Player : nullptr;
  // The null test has to come before the string_view, which may not be built from a null pointer.
  if (key == nullptr || player == nullptr) return;
  const std::string_view k(key);
  const bool holdsPlayer = player->GetGrabber() == this;
  if (EqualsIgnoreCase(k, "morph:chomp")) {
    if (holdsPlayer) PlayKindSoundAt(125, GetTranslate());
  } else if (EqualsIgnoreCase(k, "morph:move_begin")) {
    const ni::NiPoint3 d = player->GetTranslate() - GetTranslate();
    // The reach is measured in all three axes and is strict: an offset of (3, 0, 4) is exactly 5
    // and misses. A Player already held by anything, this plant included, is not grabbed again.
    if (player->health > 0.0f && std::sqrt(d.Dot(d)) < 5.0f && player->GetGrabber() == nullptr) {
      player->AttachToGrabber(this, dynamic_cast<ni::NiNode*>(FindModelNode("Krosso_PIN")));
    }
  } else if (EqualsIgnoreCase(k, "morph:switch_to_small")) {
    if (holdsPlayer) player->grabSync = 1;
  } else if (EqualsIgnoreCase(k, "morph:switch_to_normal")) {
    // Spitting out, with its shake and sound, happens only if the bite caught the Player; after a
    // miss the key does nothing.
    if (!holdsPlayer) return;
    player->ReleaseGrab(false);
    if (Level->CameraRef) Level->CameraRef->AddShake(0.8f, 0.8f);
    PlayKindSoundAt(126, GetTranslate());
  }
}

// ---- ChickenWalkerNpc ----

void ChickenWalkerNpc::CreateModel() {
  // Both flags are set ahead of the base call, so they already hold while the model is being made.
  hasModelCollision = true;
  if (body) body->excludeOwnerModel = true;
  Character::CreateModel();
}

// ---- Crocodile ----

void Crocodile::UpdateMovement(float dt) {
  if (body) {
    ni::NiPoint3& half = body->halfExtents;
    // Sorting the two extents instead of swapping them makes this harmless to repeat every tick.
    const float larger = std::max(half.x, half.z);
    const float smaller = std::min(half.x, half.z);
    // The heading (the first column) decides which world axis the long side lies along.
    const bool alongX = std::fabs(rotation.m[0][0]) > std::fabs(rotation.m[2][0]);
    // The box stays aligned to the world, so only its long side can follow the heading: (0.6, 0,
    // 0.8) lays it along z, and a tie does too.
    half.x = alongX ? larger : smaller;
    half.z = alongX ? smaller : larger;
  }
  GenericNpc::UpdateMovement(dt);
}

void Crocodile::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  const ni::NiPoint3 p = GetTranslate();
  const ni::NiPoint3 half = body ? body->halfExtents : ni::NiPoint3{};
  Player* rider = nullptr;
  if (Level != nullptr) {
    // The first living player found in the list becomes the rider; others on the back are not
    // carried.
    for (Player* player : Level->Players) {
      if (player == nullptr || player->health <= 0.0f) continue;
      const ni::NiPoint3 q = player->GetTranslate();
      // The margins widen the box, which UpdateMovement has turned to the heading: a half.x of 3
      // reaches 4.55 to each side.
      if (std::fabs(q.x - p.x) <= half.x + 1.55f && std::fabs(q.z - p.z) <= half.z + 1.55f &&
          std::fabs(q.y - p.y) <= half.y + 4.0f) {
        rider = player;
        break;
      }
    }
  }
  SetRotate(rotationArg);
  if (!stepOnPlaying && rider != nullptr && stepOnCooldown < 0.0f) {
    if (ni::NiSequence* stepOn = FindSequence("step_on")) {
      stepOnPlaying = true;
      StartAnimation(stepOn, false);
    } else {
      // A model without the sequence waits out the cooldown as well, so the lookup is not repeated
      // on every step.
      stepOnCooldown = 2.5f;
    }
  }
  // Three quarters of the step is passed on and its vertical part dropped: (4, -1, 2) becomes (3,
  // 0, 1.5). Crocodile and rider get the same amount, so the rider keeps its place on the back.
  const ni::NiPoint3 carried{move.x * 0.75f, 0.0f, move.z * 0.75f};
  if (body) body->velocity = body->velocity + carried;
  if (rider != nullptr && rider->body) rider->body->velocity = rider->body->velocity + carried;
}

void Crocodile::UpdateAnimation(float dt) {
  if (!model) return;
  if (!stepOnPlaying) {
    // The cooldown runs only between reactions and must fall below zero before ApplyMovement
    // starts another.
    stepOnCooldown -= dt;
  } else if (finished) {
    stepOnCooldown = 2.5f;
    stepOnPlaying = false;
  }
  if (body) {
    // The velocity gathered in ApplyMovement is spent here and then cleared; left standing, it
    // would add up from tick to tick.
    SetTranslate(GetTranslate() + body->velocity * dt);
    body->velocity = {};
  }
  GenericNpc::UpdateAnimation(dt);
  auto* ripple = dynamic_cast<RippleDef*>(rippleDef);
  // No ripples, and no countdown to the next, while "step_on" plays.
  if (ripple == nullptr || stepOnPlaying || Level == nullptr) return;
  if (rippleTimer >= 0.0f) {
    rippleTimer -= dt;
    return;
  }
  rippleTimer = 0.95f;
  const ni::NiPoint3 half = body ? body->halfExtents : ni::NiPoint3{};
  const ni::NiPoint3 ahead = GetTranslate() + ni::NiPoint3{4.0f * rotation.m[0][0], 0.75f, 4.0f * rotation.m[2][0]};
  const ni::NiMatrix3 turn = sewer ? rotation * rippleRotation : rotation;
  // The ripple grows from 1.1 to 4.1 times the half extents: a half.z of 2 gives 2.2 at the start
  // and 8.2 at the end.
  const float startX = 1.1f * half.z;
  const float startZ = 1.1f * half.x;
  ripple->SpawnRipple(*Level, OwnerRef, ahead, turn, 1.0f, startX, startZ, startX + 3.0f * half.z,
                      startZ + 3.0f * half.x, FLT_MAX);
}

}  // namespace zov::game
