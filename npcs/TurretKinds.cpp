// The stationary shooters: the shielded twin-barrelled GunTurret, the EyeStalk's hide and
// show cycle and the StatueHead's timed shots.
#include "npcs/TurretKinds.h"

#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Player.h"
#include "effects/Projectile.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kTurretRandomVariant = 0x2;

void SetTurretNodeShown(ni::NiAVObject* node, bool shown) {
  if (node == nullptr) return;
  const auto culled = static_cast<std::uint16_t>(ni::NiAVObject::kAppCulled);
  node->flags = static_cast<std::uint16_t>(shown ? node->flags & ~culled : node->flags | culled);
}

// Unlike the setter above, this reads through the pointer untested: callers must pass a node that
// exists.
bool TurretNodeHidden(const ni::NiAVObject* node) { return (node->flags & ni::NiAVObject::kAppCulled) != 0; }

// A named sequence played once, not interruptible, forced.
void PlayTurretSequence(Character& c, const char* name) { c.PlayAnimation(c.FindSequence(name), true, false, true, 0.0f); }

}  // namespace

// ---- GunTurret ----

void GunTurret::CreateModel() {
  // Taken before the base call, which makes the model. A model that already stood keeps the
  // visibility UpdateAnimation gave it.
  const bool made = !model;
  GenericNpc::CreateModel();
  if (!made || !model) return;
  if (health <= 0.0f) {
    SetTurretNodeShown(FindModelNode("Turret_Explode"), true);
    SetTurretNodeShown(FindModelNode("Turret_Point"), false);
    return;
  }
  // The definition's own scene of the variant, which every model of it is a copy of.
  const ni::NiNode* scenes = characterDef->Model.Get();
  // A variant outside the scene's children leaves no original, and both meshes then keep the
  // visibility they came with.
  ni::NiAVObject* original =
      scenes != nullptr && modelVariant < scenes->GetArrayCount() ? scenes->GetAt(modelVariant) : nullptr;
  for (const char* name : {"Turret_Explode", "Turret_Point"}) {
    const ni::NiAVObject* node = original != nullptr ? FindObjectByName(original, name) : nullptr;
    // Visibility is copied from the definition's scene instead of being forced on, because a mesh
    // may be hidden there by design.
    if (node != nullptr) SetTurretNodeShown(FindModelNode(name), !TurretNodeHidden(node));
  }
}

void GunTurret::TakeDamage(float amount, Character* attacker) {
  if (shieldOn) return;
  GenericNpc::TakeDamage(amount, attacker);
}

void GunTurret::UpdateAnimation(float) {
  if (!model) return;
  // The branches are ranked: death beats everything, then an unplayed shield transition, and only
  // then the aim. Since shieldOffFinished starts false, a new turret plays its shield-off
  // transition before it first aims, and SetShield sends it back to a transition each time.
  if (health <= 0.0f) {
    // The death animation is started only if it is not already the one playing; without the test
    // it would restart every tick.
    if (!IsAnimationPlaying(77)) {
      PlayOnce(77);
      SuppressAutomaticChoice();
    }
    SetTurretNodeShown(FindModelNode("Turret_Explode"), true);
    SetTurretNodeShown(FindModelNode("Turret_Point"), false);
  } else if (!shieldOn && !shieldOffFinished) {
    if (!IsSequencePlaying("Shield_turn_off_front")) PlayTurretSequence(*this, "Shield_turn_off_front");
    // The flag, not the sequence, ends this branch. It is set once the transition has run out, and
    // the next tick moves on to the aim.
    if (finished) shieldOffFinished = true;
    SuppressAutomaticChoice();
  } else if (shieldOn && !shieldOnFinished) {
    if (!IsSequencePlaying("Shield_turn_on_front")) PlayTurretSequence(*this, "Shield_turn_on_front");
    if (finished) shieldOnFinished = true;
    SuppressAutomaticChoice();
  } else {
    SetTurretNodeShown(FindModelNode("Turret_Explode"), false);
    SetTurretNodeShown(FindModelNode("Turret_Point"), true);
    Player* player = Level != nullptr ? Level->Player : nullptr;
    ni::NiAVObject* tip = FindModelNode("Tip_01");
    if (player != nullptr && tip != nullptr) {
      // The tip is brought up to the current clock, though the aim itself is measured between the
      // two target points.
      UpdateNodeAt(clock, tip);
      ni::NiPoint3 d = player->GetTargetPoint() - GetTargetPoint();
      ni::NiPoint3::Normalize(d);
      // Level with the turret or below by about 5.7 degrees aims low; straight up aims high.
      const float e = std::clamp((d.Dot(rotation.GetColumn(1)) + 0.1f) * 0.90909f, 0.0f, 1.0f);
      CrossFadeAnimation(animationTable[231], animationTable[232], e);
      // While an attack is requested the mixed animation is left to run on, so it can come to its
      // fire keys. Without a request the seek holds the aim pose instead.
      if (attackRequest0) {
        primaryAttackCount += 1;
        lastAttackTime = clock;
      } else {
        SeekAnimationToKey(nullptr, clock);
      }
    }
    // With no player there is nothing to aim at, so the automatic choice stays allowed.
    if (player != nullptr) SuppressAutomaticChoice();
  }
  // The mixed low aim (231) is the current sequence, so the animation step below reaches its
  // fire keys; a second dispatch here would fire every barrel twice per key.
  AdvanceAnimation();
}

void GunTurret::OnAnimationEvent(float time, const char* key) {
  if (key == nullptr || !EqualsIgnoreCase(key, "morph:firew")) {
    GenericNpc::OnAnimationEvent(time, key);
    return;
  }
  // The key's own time may lie up to a tick behind: the barrels fire from where the
  // animation clock puts them.
  UpdateNodeAt(clock, Node.Get());
  for (const char* barrel : {"Tip_01", "Tip_02"}) {
    if (ni::NiAVObject* tip = FindModelNode(barrel)) {
      // Each shot takes its barrel's own rotation; nothing is aimed at the player here, so
      // accuracy comes from the blended pose alone.
      FireWeapon(NpcDef().behaviourKind, tip->world.translation, tip->world.rotation, false, 0.0f);
    }
  }
}

// ---- EyeStalk ----

void EyeStalk::UpdateMovement(float dt) {
  // A dead stalk is left out, so its body is not switched off here.
  if (body && health > 0.0f && hiddenTimer > 0.0f) {
    body->SetActive(false);
    body->excludeOwnerModel = true;
  }
  GenericNpc::UpdateMovement(dt);
}

void EyeStalk::ApplyMovement(const ni::NiPoint3&, const ni::NiMatrix3& rotationArg) {
  if (body) {
    // hiddenTimer is already set when "disappear" starts, so the body goes off while the stalk is
    // still seen sinking.
    if (hiddenTimer > 0.0f) {
      body->SetActive(false);
      body->excludeOwnerModel = true;
    } else {
      body->SetActive(true);
    }
  }
  SetRotate(rotationArg);
}

void EyeStalk::UpdateAnimation(float dt) {
  if (!model) {
    // Without a model the timer is refilled every tick, so the stalk starts with five hidden
    // seconds once a model exists.
    hiddenTimer = 5.0f;
    return;
  }
  if (health > 0.0f) {
    if (hiddenTimer > 0.0f) {
      // The hidden time does not count until "disappear" has run out; the model must stay visible
      // until then or the sequence would never be seen.
      if (IsSequencePlaying("disappear") && !finished) {
        SuppressAutomaticChoice();
      } else {
        hiddenTimer -= TickLength;
        SetTurretNodeShown(model.Get(), false);
        // Leaving here freezes the animation too: nothing advances while the stalk is hidden.
        return;
      }
    } else {
      // The model's cull bit marks the first tick after hiding, so the visible time is drawn and
      // "appear" started just once per cycle.
      if (TurretNodeHidden(model.Get())) {
        hiddenTimer = 0.0f;
        // The draw adds 0 to 4.9 s in steps of 0.1: a remainder of 37 gives 13.7 s.
        visibleTimer = static_cast<float>(Random() % 50) * 0.1f + 10.0f;
        SetTurretNodeShown(model.Get(), true);
        PlayTurretSequence(*this, "appear");
        SuppressAutomaticChoice();
      }
      visibleTimer -= TickLength;
      if (visibleTimer <= 0.0f) {
        PlayTurretSequence(*this, "disappear");
        visibleTimer = 0.0f;
        // Setting this timer is what moves the cycle to hiding: a remainder of 20 gives 7 s,
        // counted from the end of the sequence just started.
        hiddenTimer = static_cast<float>(Random() % 50) * 0.1f + 5.0f;
        SuppressAutomaticChoice();
      }
    }
  }
  // A sequence chosen above is only advanced; the base update could pick another animation over
  // it.
  if (AutomaticChoiceAllowed()) {
    GenericNpc::UpdateAnimation(dt);
  } else {
    AdvanceAnimation();
  }
}

// ---- StatueHead ----

void StatueHead::ApplyMovement(const ni::NiPoint3&, const ni::NiMatrix3& rotationArg) {
  // More than about 5.7 degrees in one step grinds.
  if (rotation.GetColumn(0).Dot(rotationArg.GetColumn(0)) < 0.995f && !IsSoundPlaying(grindVoice)) {
    grindVoice = PlaySoundEvent(90, nullptr, kTurretRandomVariant, 0, Node.Get());
    SetSoundRadius(grindVoice, NpcDef().soundRadius);
  }
  SetRotate(rotationArg);
}

void StatueHead::RequestShot(int, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) {
  // The pending request keeps its own origin and orientation; a later one is dropped whole, not
  // queued.
  if (attackRequest0 || attackRequest1) return;
  shotOrigin = origin;
  shotOrientation = orientation;
  attackRequest0 = true;
}

void StatueHead::UpdateAnimation(float) {
  if (!model) return;
  // The request is only read here, never cleared, so shots repeat for as long as it stands.
  if (!Frozen && attackRequest0 && shotTimer > 1.0f) {
    // The timer restarts before the tip is looked up, so a model without "TIP_01" is tried again
    // only after another second.
    shotTimer = 0.0f;
    if (ni::NiAVObject* tip = FindModelNode("TIP_01")) {
      UpdateNodeAt(clock, tip);
      const ni::NiPoint3 origin = tip->world.translation + tip->world.rotation.GetColumn(0) * 2.0f;
      ni::NiMatrix3 orientation = tip->world.rotation;
      if (aiAgent) aiAgent->AimAt(origin, orientation);
      Def* weapon = NpcDef().primaryWeaponDef;
      if (weapon != nullptr && Level != nullptr) {
        GameObject* shot = weapon->Spawn(*Level, Level, origin, orientation, "Enemy-Laser");
        if (auto* projectile = dynamic_cast<Projectile*>(shot)) {
          projectile->shooter = this;
          projectile->speed = 100.0f;
        }
      }
      PlayKindSoundAt(4, origin);
    }
  }
  // The timer runs on while the head is frozen or idle, so a request after a long pause is served
  // on the next tick.
  shotTimer += TickLength;
}

}  // namespace zov::game
