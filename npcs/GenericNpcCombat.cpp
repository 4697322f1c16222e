// GenericNpc: damage taken and dealt, melee hits, contacts, and the shots the AI requests.
#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "effects/Destructable.h"
#include "effects/ProjectileDef.h"
#include "npcs/GenericNpc.h"
#include "npcs/NpcShots.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

bool InCharacterList(LevelData* level, const Character* c) {
  if (level == nullptr || c == nullptr) return false;
  return std::find(level->Characters.begin(), level->Characters.end(), c) != level->Characters.end();
}

bool IsPlayerKind(const GameObject* object) { return object->DefRef->IsKind(DefKind::Player); }

// A draw of the game's generator as a fraction in [0, 1].
}  // namespace

// ---- Damage ----

void GenericNpc::TakeDamage(float amount, Character* attacker) {
  GenericNPCDef& def = NpcDef();
  if (!InCharacterList(Level, attacker)) attacker = nullptr;
  if (attacker != nullptr && !IsPlayerKind(attacker)) {
    const bool mine = aiAgent && aiAgent->profile.retaliates != 0;
    const bool theirs = attacker->aiAgent && attacker->aiAgent->profile.retaliates != 0;
    if (!mine && !theirs) return;
  }
  if (characterType == 14 && !IsSequencePlaying("door_idle")) return;
  const bool alive = health > 0.0f;
  Character::TakeDamage(amount, attacker);
  // Only the blow that kills bursts an exploding kind: a corpse (health 0) hit again, even by
  // nothing, or a blow dropped above, would otherwise burst it and push the living once more.
  if (alive && health <= 0.0f && def.explodesOnDeath) {
    if (Level != nullptr) Level->CreateAirExplosion(InstanceName ? InstanceName->c_str() : nullptr);
    HitSweep("center", 5.0f, 2, false);
  }
  if (amount > 0.0f) {
    const ni::NiPoint3 p = GetTranslate();
    if (health > 0.0f) {
      SetSoundRadius(PlaySoundEvent(2, &p, kRandomVariant, 0, nullptr), def.soundRadius);
      if (attacker != nullptr && IsPlayerKind(attacker) && attacker->characterType == 3) {
        int event = -1;
        if (attacker->IsAnimationPlaying(184)) {
          event = 25;
        } else if (attacker->IsAnimationPlaying(185) || attacker->IsAnimationPlaying(186)) {
          event = 24;
        } else if (attacker->IsAnimationPlaying(211) || attacker->IsAnimationPlaying(210)) {
          event = 26;
        }
        if (event >= 0) SetSoundRadius(PlaySoundEvent(event, &p, kRandomVariant, 0, nullptr), def.soundRadius);
      }
    } else {
      StopLoopVoices();
      if (deathVoice == 0) {
        deathVoice = PlaySoundEvent(0, &p, kRandomVariant, 0, nullptr);
        SetSoundRadius(deathVoice, def.soundRadius);
      }
    }
  }
  if (aiAgent && attacker != nullptr) aiAgent->OnDamaged(amount, attacker);
}

bool GenericNpc::CanBeHit() { return NpcDef().canBeHit && characterType != 7 && health > 0.0f; }

bool GenericNpc::IsTargetable() {
  return health > 0.0f && (characterType < 1 || characterType > 3) && NpcDef().targetable;
}

void GenericNpc::DealDamage(Character* target, float amount) {
  if (!InCharacterList(Level, target) || amount <= 0.0f) return;
  const ni::NiPoint3 a = GetTranslate();
  const ni::NiPoint3 b = target->GetTranslate();
  target->TakeDamage(amount, this);
  const bool player = IsPlayerKind(target);
  if (player) {
    attackConnected = true;
    PlaySoundEvent(23, &b, kRandomVariant, 0, nullptr);
  }
  ni::NiPoint3 dir = b - a;
  const float d = std::min(ni::NiPoint3::Normalize(dir), 25.0f);
  const ni::NiPoint3 p = b - dir * d;
  if (player) {
    const std::uint32_t voice = PlaySoundEvent(target->health > 0.0f ? 18 : 19, &p, kRandomVariant, 0, nullptr);
    SetSoundRadius(voice, NpcDef().soundRadius);
  }
}

void GenericNpc::ApplyHit(GameObject* target, const ni::NiPoint3& directionArg, std::uint32_t flags) {
  if (target == nullptr) {
    if (!IsSoundPlaying(missVoice)) {
      const ni::NiPoint3 p = GetTranslate();
      missVoice = PlaySoundEvent(29, &p, kRandomVariant, 0, nullptr);
      SetSoundRadius(missVoice, NpcDef().soundRadius);
    }
    return;
  }
  if (currentSequence == nullptr) return;
  const CharacterAnimation* entry = FindAnimationEntry(currentSequence);
  if (entry == nullptr) return;
  float damage = entry->hasDamage ? entry->damage : 0.0f;
  if (characterType == 10 && IsAnimationPlaying(77)) damage = 100.0f;
  if (!target->DefRef->IsKind(DefKind::Character)) {
    if (target->DefRef->IsKind(DefKind::Destructable)) {
      if (auto* destructable = dynamic_cast<Destructable*>(target)) destructable->ApplyDamage(damage);
    }
    return;
  }
  auto* character = dynamic_cast<Character*>(target);
  if (character == nullptr) return;
  const float knock = std::clamp(damage * 5.0f, 5.0f, 300.0f);
  if (character->CanBeHit()) {
    ni::NiPoint3 direction = directionArg;
    direction.y = 0.0f;
    ni::NiPoint3::Normalize(direction);
    const float strength = (flags & 2) != 0 ? 150.0f : knock;
    if (character->body) character->body->velocity = character->body->velocity + direction * strength;
  }
  if ((flags & 1) != 0) DealDamage(character, damage);
}

void GenericNpc::SpawnHitEffect(int mode) {
  if (characterType != 10) HitSweep("tip", NpcDef().hitRadius, static_cast<std::uint32_t>(mode), false);
}

void GenericNpc::OnContact(Character* other, float amount, bool hard) {
  const ni::NiPoint3 p = GetTranslate();
  const float radius = NpcDef().soundRadius;
  auto tellAgent = [&] {
    if (aiAgent && other != nullptr && other->DefRef->IsKind(DefKind::Character)) aiAgent->OnDamaged(amount, other);
  };
  // A corpse takes no death again: a laser on a dead door does not replay its fall.
  const bool alive = health > 0.0f;
  if (characterType == 14 && hard) {
    Character::TakeDamage(amount, other);
    if (health <= 0.0f) {
      if (alive) PlayAnimation(animationTable[77], true, true, false, 0.0f);
    } else {
      PlayAnimation(animationTable[71], true, true, false, 0.0f);
      SetSoundRadius(PlaySoundEvent(2, &p, kRandomVariant, 0, nullptr), radius);
    }
  } else if (characterType == 10 && hard) {
    Character::TakeDamage(amount, other);
    if (amount > 1.0f) {
      if (health <= 0.0f) {
        StopLoopVoices();
        if (deathVoice == 0) {
          deathVoice = PlaySoundEvent(0, &p, kRandomVariant, 0, nullptr);
          SetSoundRadius(deathVoice, radius);
        }
        RemoveModelCollision();
        hasModelCollision = false;
      } else {
        SetSoundRadius(PlaySoundEvent(2, &p, kRandomVariant, 0, nullptr), radius);
      }
    }
    tellAgent();
  } else if (EqualsIgnoreCase(NpcDef().Name, "tentacle_dude")) {
    Character::TakeDamage(amount, other);
    tellAgent();
  }
}

// ---- Shots ----

void GenericNpc::RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) {
  if (attackRequest0 || attackRequest1) return;
  GenericNPCDef& def = NpcDef();
  if (kind == 0 && def.rootMotionC) {
    attackRequest0 = true;
    return;
  }
  if (kind != 0 && kind != 1) return;
  if (!def.fireAnytime) {
    const int attack = kind == 0 ? 47 : 52;
    if (animationTable[attack] == nullptr) return;
    if (IsAnimationPlaying(47) || IsAnimationPlaying(48) || IsAnimationPlaying(52) || IsAnimationPlaying(53)) return;
  }
  shotOrigin = origin;
  shotOrientation = orientation;
  (kind == 0 ? attackRequest0 : attackRequest1) = true;
}

void GenericNpc::RequestShotToward(int kind, const ni::NiPoint3& direction) {
  shotRequestedThisTick = true;
  ni::NiPoint3 origin;
  ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
  if (node != nullptr) {
    shotFromAttackNode = true;
    UpdateNodeAt(clock, node);
    origin = node->world.translation;
  } else {
    shotFromAttackNode = false;
    origin = GetTargetPoint();
  }
  RequestShot(kind, origin, ShotOrientationToward(direction));
}

void GenericNpc::RequestShotFromAttackNode(int kind) {
  shotRequestedThisTick = true;
  ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
  if (node != nullptr) {
    UpdateNodeAt(clock, node);
    RequestShot(kind, node->world.translation, node->world.rotation);
  } else {
    RequestShot(kind, GetTargetPoint(), GetRotate());
  }
}

void GenericNpc::FireWeapon(int k, const ni::NiPoint3& origin, const ni::NiMatrix3& r, bool silent, float delay) {
  if (currentSequence == nullptr || FindAnimationEntry(currentSequence) == nullptr) return;
  GenericNPCDef& def = NpcDef();
  Def* weapon = k == 17 ? def.secondaryWeaponDef : def.primaryWeaponDef;
  const ni::NiPoint3 p = GetTranslate();
  auto shotSound = [&] { SetSoundRadius(PlaySoundEvent(4, &p, kRandomVariant, 0, nullptr), def.soundRadius); };
  if (weapon != nullptr && Level != nullptr) {
    const int pattern = def.behaviourKind;
    if (pattern == 4) {
      const ni::NiPoint3 muzzle = origin + r.GetColumn(2) * 0.15f;
      auto* shotDef = dynamic_cast<ProjectileDef*>(weapon);
      for (int i = 0; i < 5; ++i) {
        const float a1 = (2.0f * RandomUnit() - 1.0f) * 0.09f;
        const float a2 = (2.0f * RandomUnit() - 1.0f) * 0.09f;
        const ni::NiMatrix3 pellet = RotationY(a1) * RotationX(a2) * r;
        if (auto* laserDef = dynamic_cast<LaserDef*>(weapon)) {
          laserDef->Colour[0] = 0.0f, laserDef->Colour[1] = 1.0f, laserDef->Colour[2] = 0.0f;
        }
        const float speed = 80.0f + 20.0f * (2.0f * RandomUnit() - 1.0f);
        if (shotDef != nullptr) shotDef->Speed = speed;
        GameObject* shot = weapon->Spawn(*Level, Level, muzzle, pellet, "Shotgun-Laser");
        ArmShotgunPellet(shot, *this);
      }
      if (def.muzzleEffectB != nullptr) def.muzzleEffectB->SpawnEffect(*Level, muzzle, r.GetColumn(0));
      if (Level->Defs != nullptr) {
        if (Def* smoke = Level->Defs->Find("effect_smoke")) smoke->SpawnEffect(*Level, muzzle, r.GetColumn(0));
      }
      if (k != 17 && !silent) shotSound();
    } else if (pattern == 10) {
      GameObject* shot = nullptr;
      for (int i = 0; i < 10; ++i) {
        const float a = (RandomUnit() - 0.5f) * 0.6f;
        const float b = (RandomUnit() - 0.5f) * 0.6f;
        const float c = (RandomUnit() - 0.5f) * 0.6f;
        const ni::NiMatrix3 orientation = RotationX(a) * RotationY(b) * RotationZ(c) * r;
        shot = weapon->Spawn(*Level, Level, origin, orientation, "Enemy-Laser");
        ArmBurstShot(shot, *this);
      }
      if (shot != nullptr && !silent) shotSound();
    } else {
      const char* name = k == 16 ? "Destructor_Laser" : k == 12 ? "Orlam_Laser" : "Enemy-Laser";
      GameObject* shot = weapon->Spawn(*Level, Level, origin, r, name);
      ArmSingleShot(shot, *this, delay, k == 17 ? 1 : -1);
      if (!silent) shotSound();
    }
    for (Def* effect : {def.muzzleEffectA, def.muzzleEffectB}) {
      if (effect != nullptr) effect->SpawnEffect(*Level, origin, r.GetColumn(0));
    }
  }
  if (k == 14) particleTimer = -2.5f;
}

}  // namespace zov::game
