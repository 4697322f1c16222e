// GenericNpc: the animation its state asks for each tick, and its "morph:" keys.
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "npcs/GenericNpc.h"
#include "npcs/NpcKinds.h"
#include "world/LevelData.h"

namespace zov::game {

void GenericNpc::UpdateAnimation(float) {
  if (!model) return;
  GenericNPCDef& def = NpcDef();
  ni::NiPoint3 n = body ? body->velocity : ni::NiPoint3{};
  n.y = 0.0f;
  ni::NiPoint3::Normalize(n);
  const float s = UpdateMoveSpeed();
  const float side = n.Dot(rotation.GetColumn(2));
  bool flinch = false;
  if (health != previousHealth) {
    flinch = previousHealth > health && (def.fragile || def.flinchHealthFraction * maxHealth > health ||
                                         previousHealth - health >= def.flinchDamage);
    previousHealth = health;
  }
  if (hurtCooldown > 0.0f) hurtCooldown = std::max(hurtCooldown - TickLength, 0.0f);

  const ni::NiPoint3 position = GetTranslate();
  auto voice = [&](int event, const ni::NiPoint3& at) {
    SetSoundRadius(PlaySoundEvent(event, &at, kRandomVariant, 0, nullptr), def.soundRadius);
  };
  auto present = [&](int index) { return animationTable[index] != nullptr; };
  auto plays = [&](int index) { return IsAnimationPlaying(index); };
  auto playsAny = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (IsAnimationPlaying(i)) return true;
    }
    return false;
  };
  // Once: clamped and forced. Looped: loops, not forced.
  auto once = [&](int index) { PlayAnimation(animationTable[index], true, true, true, 0.0f); };
  auto looped = [&](int index) { PlayAnimation(animationTable[index], false, true, false, 0.0f); };
  auto special = [&](std::int32_t count) {
    return def.specialAttack && def.specialAttackInterval > 0 && count % def.specialAttackInterval == 0;
  };

  if (animationUpdated) {
    bool keepChoosing = false;
    const bool grounded = body && body->grounded;
    const bool landing = grounded && (lastVelocity.y < -40.0f || plays(28)) && present(29);
    const bool falling = !landing && body && body->velocity.y < -50.0f && present(28);
    if (health <= 0.0f) {
      if (!playsAny(77, 81) && def.deathCount > 0) {
        once(77 + Random() % def.deathCount);
        PlaySoundEvent(1, nullptr, kRandomVariant, 0, Node.Get());
        if (characterType == 10) attackSweeping = true;
      }
    } else if (landing) {
      once(29);
    } else if (falling) {
      once(28);
    } else if (plays(29) && !finished) {
    } else if (reviveRequest) {
      if (!plays(99)) {
        once(99);
        voice(79, position);
      } else if (finished) {
        reviveRequest = false;
      }
    } else if (alertRequest || castRequest) {
      bool& request = alertRequest ? alertRequest : castRequest;
      const int index = alertRequest ? 104 : 100;
      if (!plays(index)) {
        once(index);
        voice(alertRequest ? 94 : 80, position);
      } else if (finished) {
        request = false;
      }
    } else if (flinch && hurtCooldown == 0.0f) {
      if (!playsAny(71, 73) && def.group71Count > 0) {
        const int index = 71 + Random() % def.group71Count;
        once(index);
        hurtCooldown = GetSequenceDuration(animationTable[index]) + 0.5f;
      }
    } else if (plays(192)) {
      keepChoosing = true;
    } else if (plays(89)) {
      if (finished) {
        attackConnected = false;
        once(47);
        ++primaryAttackCount;
        lastAttackTime = clock;
      }
    } else if (plays(90)) {
      if (finished) {
        attackConnected = false;
        once(52);
        ++secondaryAttackCount;
        lastAttackTime = clock;
      }
    } else if (plays(47) && !attackRequest0 && def.primaryHold) {
      if (finished) once(91);
    } else if (plays(52) && !attackRequest1 && def.secondaryHold) {
      if (finished) once(92);
    } else if (currentSequence != nullptr && !finished && !IsIdle()) {
      keepChoosing = true;
    } else if (attackRequest0) {
      ++primaryAttackCount;
      lastAttackTime = clock;
      if (special(primaryAttackCount)) {
        if (present(93) && !plays(93)) {
          once(93);
          voice(72, GetTargetPoint());
        }
      } else if (def.fireAnimation) {
        if (!plays(89)) once(89);
      } else if (def.group47Count > 0) {
        attackConnected = false;
        once(47 + primaryAttackCount % def.group47Count);
      }
    } else if (attackRequest1) {
      lastAttackTime = clock;
      ++secondaryAttackCount;
      if (special(secondaryAttackCount)) {
        if (present(93) && !plays(93)) once(93);
      } else if (def.group52Count > 0) {
        attackConnected = false;
        if (def.group47Count > 0) once(52 + primaryAttackCount % def.group47Count);
      }
    } else if (gestureRequestA) {
      if (def.group59Count > 0) {
        attackConnected = false;
        once(59 + Random() % def.group59Count);
        voice(10, position);
      }
    } else if (gestureRequestB) {
      if (def.group61Count > 0) {
        attackConnected = false;
        once(61 + Random() % def.group61Count);
        voice(11, position);
      }
    } else if ((moveInput.x != 0.0f || moveInput.y != 0.0f) && s > def.sneakSpeed * 0.5f && present(13)) {
      if (side > 0.3f && present(23)) {
        looped(23);
      } else if (side < -0.3f && present(22)) {
        looped(22);
      } else if (s >= def.walkSpeed + (def.runSpeed - def.walkSpeed) * 0.5f) {
        if (present(21)) {
          looped(21);
        } else {
          looped(13);
          const CharacterAnimation* entry = FindAnimationEntry(animationTable[13]);
          const float ratio = def.walkSpeed > 0.0f ? def.runSpeed / def.walkSpeed : 2.0f;
          if (entry != nullptr) SetSequenceFrequency(animationTable[13], entry->frequency * ratio);
          if (characterType == 10) attackSweeping = true;
        }
      } else if (s >= def.sneakSpeed + (def.walkSpeed - def.sneakSpeed) * 0.5f || !present(17)) {
        looped(13);
        if (characterType == 10) attackSweeping = true;
      } else {
        looped(17);
      }
    } else if (moveInput.z > 0.2f) {
      looped(26);
    } else if (moveInput.z < -0.2f) {
      looped(25);
    } else {
      PlayIdleAnimation(def);
      keepChoosing = true;
    }
    if (!keepChoosing) animationUpdated = false;
  }
  AdvanceAnimation();
}

void GenericNpc::PlayIdleAnimation(GenericNPCDef& def) {
  auto looped = [&](int index) { PlayAnimation(animationTable[index], false, true, false, 0.0f); };
  for (int i = 47; i <= 56; ++i) {
    if (IsAnimationPlaying(i)) {
      looped(animationTable[98] != nullptr ? 98 : 0);
      idleTime += TickLength;
      return;
    }
  }
  if (clock - lastAttackTime < 5.0f && animationTable[98] != nullptr) {
    looped(98);
    idleTime += TickLength;
    return;
  }
  if (!IsIdle()) {
    idleTime = 0.0f;
  } else if (currentSequence != nullptr && !finished) {
    idleTime += TickLength;
    return;
  }
  const float t = idleTime;
  if (t > 30.0f && def.fidgetCount > 0) {
    looped(9 + Random() % def.fidgetCount);
    idleTime = 0.0f;
  } else if (t >= 12.0f && (static_cast<int>(t) % 12 == 0 || def.fidgetCount == 0)) {
    if (def.idleCount > 0) {
      const int k = Random() % def.idleCount;
      looped(k);
      if (k != 0) idleTime = 0.0f;
    }
  } else {
    looped(0);
  }
  idleTime += TickLength;
}

void GenericNpc::OnAnimationEvent(float time, const char* key) {
  if (key == nullptr) return;
  const std::string_view k(key);
  ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
  if (EqualsIgnoreCase(k, "morph:lfdown") || EqualsIgnoreCase(k, "morph:rfdown")) {
    if (Level != nullptr) Level->AlertAiAgents(GetTranslate(), 0.2f);
  } else if (EqualsIgnoreCase(k, "morph:firew")) {
    if (!shotRequestedThisTick) {
      if (node == nullptr) return;
      UpdateNodeAt(time, node);
      shotOrigin = node->world.translation;
      shotOrientation = node->world.rotation;
    } else if (node != nullptr) {
      UpdateNodeAt(time, node);
      shotOrigin = node->world.translation;
    }
    if (aiAgent) aiAgent->AimAt(shotOrigin, shotOrientation);
    FireWeapon(NpcDef().behaviourKind, shotOrigin, shotOrientation, false, 0.0f);
  } else if (EqualsIgnoreCase(k, "morph:push") || EqualsIgnoreCase(k, "morph:hit")) {
    if (aiAgent) aiAgent->AimAt(shotOrigin, shotOrientation);
    if (node != nullptr) UpdateNodeAt(time, node);
    SpawnHitEffect(EqualsIgnoreCase(k, "morph:push") ? 2 : 1);
  } else if (EqualsIgnoreCase(k, "morph:hitstart") || EqualsIgnoreCase(k, "morph:swing")) {
    attackSweeping = true;
  } else if (EqualsIgnoreCase(k, "morph:hitend") || EqualsIgnoreCase(k, "morph:swing2")) {
    ResetHitList();
  }
}

void GenericNpc::PlayAnimationAt(const char* name, Trigger* entry) {
  if (entry == nullptr || Level == nullptr) return;
  if (name != nullptr && IsSequencePlaying(name) && !finished) return;
  if (auto* destructor = dynamic_cast<Destructor*>(this)) destructor->missileTarget = Destructor::EntryPoint(Level, entry);
  PlayAnimation(name != nullptr ? FindSequence(name) : nullptr, true, false, true, -TickLength);
}

}  // namespace zov::game
