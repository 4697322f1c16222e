// The foot soldiers: goons that explode, the grenade-lobbing GoonSneak and StormtrooperMk2,
// the troopers' heavy death and step, and the two toxic warriors.
#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcKinds.h"
#include "npcs/NpcShots.h"
#include "scene/NiNode.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// Inside this horizontal distance of the player a grenade thrower asks to throw.
constexpr float kGrenadeRange = 100.0f;

void SetShown(ni::NiAVObject* node, bool shown) {
  if (node == nullptr) return;
  const auto culled = static_cast<std::uint16_t>(ni::NiAVObject::kAppCulled);
  node->flags = static_cast<std::uint16_t>(shown ? node->flags & ~culled : node->flags | culled);
}

ni::NiNode* FindHand(GenericNpc& npc) {
  return npc.Node ? dynamic_cast<ni::NiNode*>(FindObjectByName(npc.Node.Get(), "R_Hand")) : nullptr;
}

// The grenade throwers' request: the player's target point becomes the target; only a
// player within range horizontally (however far above or below) is thrown at.
void RequestGrenade(GenericNpc& npc, ni::NiPoint3& target, const ni::NiPoint3& origin,
                    const ni::NiMatrix3& orientation) {
  if (npc.attackRequest0 || npc.attackRequest1) return;
  if (npc.Level == nullptr || npc.Level->Player == nullptr) return;
  target = npc.Level->Player->GetTargetPoint();
  const ni::NiPoint3 foot = npc.GetTranslate();
  const float dx = target.x - foot.x;
  const float dz = target.z - foot.z;
  if (dx * dx + dz * dz >= kGrenadeRange * kGrenadeRange) return;
  npc.shotOrigin = origin;
  npc.shotOrientation = orientation;
  npc.attackRequest0 = true;
}

// The throw key of the grenade throwers; false for any other key.
bool OnThrowKey(GenericNpc& npc, float time, const char* key) {
  if (key == nullptr || !EqualsIgnoreCase(key, "morph:throw_grenade")) return false;
  ni::NiNode* node = npc.tipNodes.empty() ? nullptr : npc.tipNodes.front();
  if (!npc.shotRequestedThisTick) {
    if (node == nullptr) return true;
    npc.UpdateNodeAt(time, node);
    npc.shotOrigin = node->world.translation;
    npc.shotOrientation = node->world.rotation;
  } else if (node != nullptr) {
    npc.UpdateNodeAt(time, node);
    npc.shotOrigin = node->world.translation;
  }
  if (npc.aiAgent) npc.aiAgent->AimAt(npc.shotOrigin, npc.shotOrientation);
  npc.FireWeapon(npc.NpcDef().behaviourKind, npc.shotOrigin, npc.shotOrientation, false, 0.0f);
  return true;
}

// The lob: a near target (15 or less) is thrown as if 5 away at speed 40; a farther one
// climbs with the distance and flies at the distance's speed from 40 on. A target straight
// above or below has no horizontal direction: the grenade goes straight up.
void LobGrenade(GenericNpc& npc, const ni::NiPoint3& target, const ni::NiPoint3& origin, const char* name) {
  if (npc.currentSequence == nullptr || npc.FindAnimationEntry(npc.currentSequence) == nullptr) return;
  GenericNPCDef& def = npc.NpcDef();
  Def* weapon = def.primaryWeaponDef;
  if (weapon == nullptr || npc.Level == nullptr) return;
  ni::NiPoint3 u{target.x - origin.x, 0.0f, target.z - origin.z};
  float dist = std::hypot(u.x, u.z);
  ni::NiPoint3::Normalize(u);
  float speed = 40.0f;
  if (dist <= 15.0f) {
    dist = 5.0f;
  } else if (dist > 40.0f) {
    speed = dist;
  }
  ni::NiPoint3 d{u.x, dist * 0.0125f, u.z};
  ni::NiPoint3::Normalize(d);
  GameObject* shot = weapon->Spawn(*npc.Level, npc.Level, origin, FacingOrientation(d), name);
  if (auto* projectile = dynamic_cast<Projectile*>(shot)) {
    projectile->speed = speed;
    projectile->shooter = &npc;
    projectile->blastMode = Projectile::kGroundBlast;
  }
  npc.PlayKindSoundAt(4, npc.GetTranslate());
}

}  // namespace

// ---- Goon ----

void Goon::TakeDamage(float amount, Character* attacker) { RunKindDamagePath(amount, attacker, KindBlast::kGoon); }

// ---- GoonSneak ----

void GoonSneak::CreateModel() {
  if (model) return;
  Character::CreateModel();
  if (!model) return;
  ni::NiNode* hand = FindHand(*this);
  if (hand != nullptr && grenade) hand->AttachChild(grenade.Get(), true);
  Node->UpdateProperties();
  Node->UpdateEffects();
}

void GoonSneak::ReleaseModel() {
  if (grenade) {
    ni::NiNode* hand = FindHand(*this);
    if (hand != nullptr && grenade->GetParent() == hand) hand->DetachChild(grenade.Get());
  }
  GenericNpc::ReleaseModel();
}

void GoonSneak::RequestShot(int, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) {
  RequestGrenade(*this, grenadeTarget, origin, orientation);
}

void GoonSneak::OnAnimationEvent(float time, const char* key) {
  if (key != nullptr && EqualsIgnoreCase(key, "morph:throw_grenade")) SetShown(grenade.Get(), false);
  if (!OnThrowKey(*this, time, key)) GenericNpc::OnAnimationEvent(time, key);
}

void GoonSneak::FireWeapon(int, const ni::NiPoint3& origin, const ni::NiMatrix3&, bool, float) {
  LobGrenade(*this, grenadeTarget, origin, "Enemy-Laser");
}

void GoonSneak::UpdateAnimation(float dt) {
  if (!model) return;
  UpdateMoveSpeed();
  const bool dropped = TakeHealthChange();
  if (health <= 0.0f) {
    if (!IsAnimationPlaying(77)) PlayOnce(77);
    SuppressAutomaticChoice();
  } else if (!throwing && attackRequest0) {
    throwing = true;
    throwTimer = 0.0f;
    PlayOnce(227);
    SuppressAutomaticChoice();
  } else if (throwing) {
    throwTimer += TickLength;
    if (finished && attackRequest0) {
      if (IsAnimationPlaying(230)) {
        throwTimer = 5.0f;
      } else {
        PlayOnce(230);
        SuppressAutomaticChoice();
        SetShown(grenade.Get(), true);
      }
    }
    if (IsAnimationPlaying(230) && finished) throwTimer = 5.0f;
    if (throwTimer > 5.0f) {
      throwing = false;
      if (!IsAnimationPlaying(226)) PlayOnce(226);
      SuppressAutomaticChoice();
    } else if (dropped) {
      PlayOnce(229, false);
      SuppressAutomaticChoice();
    } else if (currentSequence == nullptr || AutomaticChoiceAllowed()) {
      if (!(IsAnimationPlaying(228) && !finished)) PlayOnce(228, false);
      SuppressAutomaticChoice();
    }
  }
  attackRequest0 = false;
  GenericNpc::UpdateAnimation(dt);
  if (!IsAnimationPlaying(230)) SetShown(grenade.Get(), true);
}

// ---- Stormtrooper ----

void Stormtrooper::UpdateMovement(float) {
  auto deadFalls = [&] {
    if (health <= 0.0f && body) body->gravity = {0.0f, -100.0f, 0.0f};
  };
  deadFalls();
  GenericNPCDef& def = NpcDef();
  ReducedStep step;
  step.sneak = def.sneakSpeed;
  step.walk = def.walkSpeed;
  step.run = def.runSpeed;
  step.writeBody = true;
  RunReducedMovementStep(step);
  deadFalls();
}

void Stormtrooper::UpdateAnimation(float dt) {
  const float lost = damageTaken;
  damageTaken = 0.0f;
  if (model && health <= 0.0f && lost > maxHealth / 3.0f) {
    if (!IsAnimationPlaying(79)) {
      PlayOnce(79);
      BeginRootMotion();
    }
    SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

// The health stops at 0, so a killing blow counts whole: 40 on 30 left is a loss of 40.
void Stormtrooper::TakeDamage(float amount, Character* attacker) {
  const float before = health;
  RunKindDamagePath(amount, attacker, KindBlast::kTrooper);
  if (health < before) damageTaken += health > 0.0f ? before - health : std::max(amount, before);
}

void Stormtrooper::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ni::NiPoint3 m = move;
  ni::NiMatrix3 r = rotationArg;
  if (IsAnimationPlaying(79)) {
    if (finished) {
      EndRootMotion();
    } else {
      r = ni::NiMatrix3();
      m = {};
    }
  }
  GenericNpc::ApplyMovement(m, r);
}

// ---- StormtrooperMk2 ----

void StormtrooperMk2::UpdateAnimation(float dt) { GenericNpc::UpdateAnimation(dt); }

void StormtrooperMk2::OnAnimationEvent(float time, const char* key) {
  if (!OnThrowKey(*this, time, key)) GenericNpc::OnAnimationEvent(time, key);
}

void StormtrooperMk2::RequestShot(int, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) {
  RequestGrenade(*this, grenadeTarget, origin, orientation);
}

void StormtrooperMk2::FireWeapon(int, const ni::NiPoint3& origin, const ni::NiMatrix3&, bool, float) {
  LobGrenade(*this, grenadeTarget, origin, "STMK2-GRANATE");
}

// ---- ToxicWarrior3 ----

void ToxicWarrior3::UpdateMovement(float) {
  ReducedStep step;
  step.sneak = step.walk = NpcDef().walkSpeed;
  step.run = 28.0f;
  if (RunReducedMovementStep(step)) UpdateAttackParticles();
}

void ToxicWarrior3::UpdateAnimation(float dt) {
  if (model) {
    attackRequest0 = false;
    if (health <= 0.0f) {
      if (!IsAnimationPlaying(78)) PlayOnce(78);
      SuppressAutomaticChoice();
    } else if (gestureRequestA) {
      if (!IsAnimationPlaying(59)) PlayOnce(59);
      SuppressAutomaticChoice();
    }
  }
  GenericNpc::UpdateAnimation(dt);
}

// ---- ToxicWarrior4 ----

void ToxicWarrior4::UpdateAnimation(float dt) {
  if (model) {
    gestureRequestA = false;
    if (health <= 0.0f) {
      if (!IsAnimationPlaying(78)) PlayOnce(78);
      SuppressAutomaticChoice();
    } else if (attackRequest0) {
      if (!IsAnimationPlaying(47)) PlayOnce(47);
      SuppressAutomaticChoice();
    }
  }
  GenericNpc::UpdateAnimation(dt);
}

void ToxicWarrior4::RequestShot(int, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) {
  if (attackRequest0 || attackRequest1) return;
  if (Level == nullptr || Level->Player == nullptr) return;
  shotTarget = Level->Player->GetTargetPoint();
  shotOrigin = origin;
  shotOrientation = orientation;
  attackRequest0 = true;
}

void ToxicWarrior4::FireWeapon(int, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation, bool silent, float) {
  if (currentSequence == nullptr || FindAnimationEntry(currentSequence) == nullptr) return;
  auto* weapon = dynamic_cast<ProjectileDef*>(NpcDef().secondaryWeaponDef);
  if (weapon == nullptr || Level == nullptr) return;
  GameObject* shot = weapon->SpawnProjectile(*Level, Level, origin, orientation, Projectile::kAirBlast, nullptr);
  if (auto* projectile = dynamic_cast<Projectile*>(shot)) projectile->shooter = this;
  if (!silent) SetSoundRadius(PlaySoundEvent(6, &origin, kRandomVariant, 0, nullptr), 250.0f);
}

}  // namespace zov::game
