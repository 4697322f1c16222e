// The Tank's aimed twin laser and the Destructor's missiles, doors and vortex body.
#include "npcs/TankKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "effects/Projectile.h"
#include "npcs/NpcShots.h"
#include "scene/NiKeyframeManager.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// The aim keeps changing for this long after an order; then the pose is held.
constexpr float kTankAimSettle = 0.266f;

// Entry i here and entry i of the rocket list below belong together: the fire key looks up which
// rocket sequence plays and hides the missile at the same index. Reordering one list alone would
// hide the wrong missile.
constexpr const char* kDestructorMissiles[] = {"missile1", "missile2", "missile3", "missile4"};
constexpr const char* kDestructorRockets[] = {"fire_rocket_1", "fire_rocket_2", "fire_rocket_3", "fire_rocket_4"};

void SetTankKindsNodeShown(ni::NiAVObject* node, bool shown) {
  if (node == nullptr) return;
  const auto culled = static_cast<std::uint16_t>(ni::NiAVObject::kAppCulled);
  // Only the cull bit changes, so the node's other flags survive both ways.
  node->flags = static_cast<std::uint16_t>(shown ? node->flags & ~culled : node->flags | culled);
}

// Unlinks the controller from the chain that starts at `head`; the chain's reference goes.
void UnlinkTankAim(ni::NiTimeController* head, ni::NiTimeController* controller) {
  // Only the links behind the head are compared, so a controller that is itself the head stays in
  // place. CreateModel appends the aim controller behind an existing link, which keeps it out of
  // that position.
  for (ni::NiTimeController* link = head; link != nullptr; link = link->next.Get()) {
    if (link->next.Get() == controller) {
      // This assignment drops the chain's reference, so the caller must hold one of its own, as
      // the Tank does in aimController. Otherwise the next line could touch a destroyed
      // controller.
      link->next = controller->next;
      controller->next = nullptr;
      return;
    }
  }
}

}  // namespace

// ---- Tank ----

void Tank::CreateModel() {
  // The work below is for a freshly made model only; running it on a standing one would be wasted
  // lookups and a needless relink.
  if (model) return;
  if (body && hasModelCollision) body->excludeOwnerModel = true;
  Character::CreateModel();
  if (!model) return;
  // Either tip may be missing from the model and stay null, so FireWeapon and the fire key test
  // each one before use.
  tip1 = FindModelNode("tip1");
  tip2 = FindModelNode("tip2");
  ni::NiAVObject* turret = FindModelNode("turret_rotate");
  if (turret == nullptr) return;
  // A model made again reuses the controller it made before: the chain must hold one, or
  // every remade model would turn the turret once more per frame.
  if (aimController) {
    // Unlinking has to come before the walk to the tail below. If the controller were still the
    // last link, it would be appended to itself and the chain would never end.
    UnlinkTankAim(keyframeManager.Get(), aimController.Get());
    // The kept controller still lists the nodes of the earlier model; they go before the new ones
    // are added.
    aimController->nodes.clear();
  } else {
    aimController = ni::NiNew<AimController>(this);
  }
  Character* player = Level != nullptr ? Level->Player : nullptr;
  aimController->AddNode(player, turret);
  aimController->AddNode(player, FindModelNode("pod_rotate"));
  ni::NiTimeController* last = keyframeManager.Get();
  // With no chain to hang on, the controller is kept in the member but turns nothing.
  if (last == nullptr) return;
  while (last->next) last = last->next.Get();
  last->next = aimController;
}

void Tank::FireWeapon(int mode, const ni::NiPoint3& point) {
  // The order to cease fire leaves the old target and pose alone; only fireMode changes, and the
  // fire key tests that.
  if (mode > 3) {
    fireMode = -1;
    return;
  }
  fireMode = mode;
  target = point;
  if (mode == 3) return;
  ni::NiPoint3 from = GetTargetPoint();
  // The aim starts from the Tank's middle in x and z but from the height of the barrel tip, so the
  // slope is measured at the level of the guns.
  if (tip1) from.y = tip1->world.translation.y;
  ni::NiPoint3 d = target - from;
  ni::NiPoint3::Normalize(d);
  // The blend depends on how far the target lies below the level of the guns, along the Tank's up
  // axis. Level or higher gives 2 * 0 + 1 = 1, the full 246; a dot of -0.25 gives 0.5, an even
  // mix; -0.5 (30 degrees down) or lower gives 0, the full 245.
  const float w = std::clamp(2.0f * d.Dot(rotation.GetColumn(1)) + 1.0f, 0.0f, 1.0f);
  CrossFadeAnimation(animationTable[245], animationTable[246], w);
  // Restarting the timer lets UpdateAnimation run the new mix for the settle time before it holds
  // the pose again.
  aimTimer = 0.0f;
}

void Tank::UpdateAnimation(float dt) {
  if (model) {
    aimTimer += TickLength;
    if (aimTimer > kTankAimSettle) {
      // Clamping keeps the timer just at the limit, so the next tick passes it again and the pose
      // is held on every tick until a new order.
      aimTimer = kTankAimSettle;
      SeekAnimationToKey(nullptr, clock);
    }
  }
  GenericNpc::UpdateAnimation(dt);
}

void Tank::OnAnimationEvent(float time, const char* key) {
  if (key == nullptr || !EqualsIgnoreCase(key, "morph:firew")) {
    GenericNpc::OnAnimationEvent(time, key);
    return;
  }
  // In the other modes the key is swallowed here and does not reach GenericNpc either.
  if (fireMode != 1) return;
  if (tip1) FireLaser(tip1->world.translation);
  if (tip2) FireLaser(tip2->world.translation);
}

void Tank::FireLaser(const ni::NiPoint3& muzzle) {
  if (Level == nullptr) return;
  ni::NiPoint3 d = target - muzzle;
  const float length = std::sqrt(d.Dot(d));
  // A target right at the muzzle has no direction, so d becomes zero instead of dividing by almost
  // nothing.
  d = length > 1e-6f ? d * (1.0f / length) : ni::NiPoint3{};
  // The Tank's own frame: the side axis is d x up, left unnormalised.
  const ni::NiPoint3 third{-d.z, 0.0f, d.x};
  // For a level shot d = (1, 0, 0), third is (0, 0, 1) and second is (0, 1, 0), a plain upright
  // frame. For d = (0.6, 0.8, 0) both side axes shrink to length 0.6, and they vanish for a
  // vertical shot.
  const ni::NiPoint3 second = third.Cross(d);
  ni::NiMatrix3 orientation;
  orientation.SetColumn(0, d);
  orientation.SetColumn(1, second);
  orientation.SetColumn(2, third);
  if (laserEffect != nullptr) {
    GameObject* shot = laserEffect->Spawn(*Level, Level, muzzle, orientation, "Tank_Laser_shot");
    if (auto* projectile = dynamic_cast<Projectile*>(shot)) projectile->shooter = this;
  }
  if (laserNozzleEffect != nullptr) laserNozzleEffect->SpawnEffect(*Level, muzzle, d);
  if (laserPartEffect != nullptr) laserPartEffect->SpawnEffect(*Level, muzzle, d);
  PlayKindSoundAt(4, muzzle);
}

void Tank::TakeDamage(float amount, Character* attacker) {
  if (attacker == nullptr) return;
  GenericNpc::TakeDamage(amount, attacker);
}

// ---- Destructor ----

ni::NiPoint3 Destructor::EntryPoint(LevelData* level, Trigger* entry) {
  if (entry == nullptr) return {};
  // The cast relies on kind 5 meaning that the bound object is a GameObject, so kind must be
  // tested first. An unbound entry of that kind falls through to the trigger table.
  if (entry->kind == 5 && entry->bound != nullptr) return static_cast<GameObject*>(entry->bound)->GetTargetPoint();
  if (level == nullptr || !level->TriggerManagerRef) return {};
  return level->TriggerManagerRef->GetPosition(entry);
}

void Destructor::FireMissile(Trigger* entry) {
  // This test stands before the target is stored, so once four are counted a further order does
  // not even redirect the fourth rocket.
  if (missilesFired >= 4) return;
  missileTarget = EntryPoint(Level, entry);
  for (const char* rocket : kDestructorRockets) {
    if (IsSequencePlaying(rocket) && !finished) return;
  }
  // Counting first makes the name 1-based: with one missile fired, the count becomes 2,
  // "fire_rocket_2" plays, and its fire key hides "missile2".
  ++missilesFired;
  char name[32];
  std::snprintf(name, sizeof name, "fire_rocket_%d", missilesFired);
  PlayAnimation(FindSequence(name), true, false, true, -TickLength);
}

void Destructor::CreateModel() {
  const bool hadModel = static_cast<bool>(model);
  GenericNpc::CreateModel();
  if (hadModel || !model || missilesFired != 0 || rearming) return;
  // The definition hands a model out again once its Destructor has let it go, with the
  // missiles that one fired hidden and a regrowth's small.
  for (const char* missile : kDestructorMissiles) {
    if (ni::NiAVObject* node = FindModelNode(missile)) {
      SetTankKindsNodeShown(node, true);
      node->local.scale = 1.0f;
    }
  }
}

void Destructor::Rearm() {
  // A second order during the regrowth must not restart the timer. missilesFired keeps its count
  // until the timer runs out, so an empty Destructor cannot fire before then.
  if (rearming) return;
  rearming = true;
  for (const char* missile : kDestructorMissiles) {
    if (ni::NiAVObject* node = FindModelNode(missile)) {
      SetTankKindsNodeShown(node, true);
      node->local.scale = 0.01f;
    }
  }
  regrowthTimer = 1.0f;
}

void Destructor::OnAnimationEvent(float time, const char* key) {
  if (key != nullptr && EqualsIgnoreCase(key, "morph:firew")) {
    // Stays -1 when no rocket sequence plays; the key then belongs to the primary shot.
    int rocket = -1;
    for (int i = 0; i < 4 && rocket < 0; ++i) {
      if (IsSequencePlaying(kDestructorRockets[i])) rocket = i;
    }
    if (rocket >= 0) SetTankKindsNodeShown(FindModelNode(kDestructorMissiles[rocket]), false);
    ni::NiNode* node = tipNodes.empty() ? nullptr : tipNodes.front();
    if (node == nullptr) return;
    // The tip is posed for the key's own time before its position is read; otherwise the shot
    // would start from wherever the node was last updated.
    UpdateNodeAt(time, node);
    ni::NiPoint3 origin = node->world.translation;
    ni::NiPoint3 d = missileTarget - origin;
    ni::NiPoint3::Normalize(d);
    const ni::NiMatrix3 orientation = FacingOrientation(d);
    if (rocket >= 0) {
      GenericNpc::FireWeapon(NpcDef().secondBehaviourKind, origin, orientation, false, 0.0f);
      PlayKindSoundAt(5, origin);
    } else {
      // The primary shot starts two units ahead of the tip, toward the same missileTarget that the
      // rockets use.
      origin = origin + d * 2.0f;
      GenericNpc::FireWeapon(NpcDef().behaviourKind, origin, orientation, false, 0.0f);
    }
    return;
  }
  if (key != nullptr && (EqualsIgnoreCase(key, "morph:lfdown") || EqualsIgnoreCase(key, "morph:rfdown"))) {
    PlayKindSoundAt(46, GetTranslate());
    if (Level != nullptr && Level->Player != nullptr) {
      Level->Player->AddRumble(0.5f, 0.5f, 0.3f, 0);
      if (Level->CameraRef) Level->CameraRef->AddShake(0.1f, 0.4f);
    }
    return;
  }
  GenericNpc::OnAnimationEvent(time, key);
}

void Destructor::UpdateAnimation(float) {
  if (!model) return;
  bool busy = IsAnimationPlaying(245) || IsAnimationPlaying(246);
  for (const char* rocket : kDestructorRockets) busy = busy || IsSequencePlaying(rocket);
  // Shots and rockets under way must not be replaced by an automatically chosen animation, so this
  // comes before the animation is advanced.
  if (busy && !finished) SuppressAutomaticChoice();
  AdvanceAnimation();
  if (ni::NiAVObject* vortex = FindModelNode("vortex")) {
    // The node tree is brought to the current clock after the advance, so the second body is
    // placed by this tick's pose of the vortex, 15 units above it.
    UpdateNodeAt(clock, Node.Get());
    if (secondBody) secondBody->SetPosition(vortex->world.translation + ni::NiPoint3{0.0f, 15.0f, 0.0f});
  }
  if (IsSequencePlaying("door_open")) {
    // The voice handle doubles as a latch: nonzero means this opening has already sounded. It is
    // cleared once the sequence no longer plays, so the next opening sounds again.
    if (doorVoice == 0) {
      doorVoice = PlaySoundEvent(92, nullptr, 0, 0, Node.Get());
      SetSoundRadius(doorVoice, NpcDef().soundRadius);
    }
  } else {
    doorVoice = 0;  // the door sound runs out by itself
  }
  if (rearming) {
    regrowthTimer -= TickLength;
    if (regrowthTimer <= 0.0f) {
      regrowthTimer = 0.0f;
      missilesFired = 0;
      rearming = false;
    }
    for (const char* missile : kDestructorMissiles) {
      // The scale is the elapsed part of the second: a timer of 0.7 gives 0.3. On the last tick
      // the timer is exactly 0, so the missiles end at 1.
      if (ni::NiAVObject* node = FindModelNode(missile)) node->local.scale = std::fabs(1.0f - regrowthTimer);
    }
  }
}

void Destructor::TakeDamage(float amount, Character* attacker) {
  // Damage from the Player, or without a level character behind it, skips the retaliation test but
  // still has to pass the door test below.
  if (IsLevelCharacter(attacker) && (Level == nullptr || attacker != Level->Player)) {
    const bool mine = aiAgent && aiAgent->profile.retaliates != 0;
    const bool theirs = attacker->aiAgent && attacker->aiAgent->profile.retaliates != 0;
    if (!mine && !theirs) return;
  }
  const float into = clock - animationStart;
  const bool opening = IsSequencePlaying("door_open");
  const bool closing = IsSequencePlaying("door_close");
  const bool open = IsSequencePlaying("door_idle");
  // The door counts as open from 1.1 s into opening, through the idle, until 0.25 s into closing.
  // A hit 0.8 s into "door_open" only makes the deflection sound; at 1.2 s it hurts.
  if ((opening && into < 1.1f) || (closing && into > 0.25f) || (!opening && !closing && !open)) {
    PlayKindSoundAt(3, GetTargetPoint());
    return;
  }
  // This calls Character's version directly, so the hurt and death sounds and the AI's notice are
  // handled here.
  Character::TakeDamage(amount, attacker);
  if (amount > 0.0f) {
    const ni::NiPoint3 foot = GetTranslate();
    if (health > 0.0f) {
      PlayKindSoundAt(2, foot);
    } else {
      if (IsSoundPlaying(idleLoopVoice)) StopSound(&idleLoopVoice, false);
      // The kept handle stops further hits on the dead body from starting the death sound again.
      if (deathVoice == 0) deathVoice = PlayKindSoundAt(0, foot);
    }
  }
  if (aiAgent && IsLevelCharacter(attacker)) aiAgent->OnDamaged(amount, attacker);
}

void Destructor::UpdateMovement(float dt) {
  if (body) {
    body->excludeOwnerModel = true;
    body->skipRayTest = true;
  }
  GenericNpc::UpdateMovement(dt);
}

void Destructor::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  if (body) {
    body->excludeOwnerModel = true;
    body->skipRayTest = true;
  }
  GenericNpc::ApplyMovement(move, rotationArg);
}

}  // namespace zov::game
