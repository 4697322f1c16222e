// The beasts: the warthog's charge, the death holds of the rock monster and the turd men,
// the fart, the big turd man's grab, and the owl that only turns.
#include "npcs/BeastKinds.h"

#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "scene/NiBsp.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kBeastRandomVariant = 0x2;
constexpr float kTurdGrabReach = 14.0f;
// Least dot product of the unit direction to the player with the forward axis; 0.75 allows about
// 41 degrees off forward.
constexpr float kTurdGrabFacing = 0.75f;

bool WarthogTouchedPlayer(const phys::CharBody* body, const Player* player) {
  return body != nullptr && player != nullptr && player->body && (body->contactFlags & phys::kCharTouchedBody) != 0 &&
         body->lastContact == player->body.get();
}

}  // namespace

// ---- Warthog ----

void Warthog::UpdateAnimation(float dt) {
  if (model) {
    if (charging) {
      // Counts down by the fixed tick, not by dt.
      chargeTimer -= TickLength;
      // A crate or a wall in the way changes nothing; only the player ends the charge early.
      if (chargeTimer <= 0.0f || WarthogTouchedPlayer(body.get(), Level != nullptr ? Level->Player : nullptr)) {
        chargeTimer = 0.0f;
        charging = false;
        // The damage equals the health left, with no attacker. The charge is already marked as
        // over, so code run from TakeDamage does not see it as still going.
        TakeDamage(health, nullptr);
      }
      // A request made during the charge is dropped; left set, it would start another charge once
      // this one ends.
      attackRequest0 = false;
    } else if (attackRequest0) {
      charging = true;
      chargeTimer = 20.0f;
      attackRequest0 = false;
    }
    // With a model, both requests are clear by the time the base update runs, so it has none of
    // them left to act on.
    gestureRequestA = false;
  }
  GenericNpc::UpdateAnimation(dt);
}

// ---- RockMonster and the death hold ----

void RockMonster::UpdateAnimation(float dt) {
  if (model && health <= 0.0f) {
    if (!IsAnimationPlaying(77) && !IsAnimationPlaying(78)) {
      const int draw = Random();
      const std::int32_t n = NpcDef().deathCount;
      // A count of 0 would divide by zero, so no death animation is started then. With a count of
      // 2, a draw of 5 gives 77 + 1 = 78.
      if (n != 0) {
        const int index = 77 + draw % n;
        if (index >= 0 && index <= 255) PlayOnce(index);
      }
    }
    // Repeated on each pass while dead and ahead of the base update, which would otherwise be free
    // to pick an animation itself.
    SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

void RockMonster::HoldForDeath(ni::NiPoint3& move, ni::NiMatrix3& rotationArg) {
  if (!IsAnimationPlaying(79) && !IsAnimationPlaying(80)) return;
  // The finished animation still counts as the playing one, so this branch hands back the caller's
  // move and rotation untouched and restores the gravity that the hold had set to zero.
  if (finished) {
    EndRootMotion();
    if (body) body->gravity = {0.0f, -100.0f, 0.0f};
    return;
  }
  rotationArg = ni::NiMatrix3();
  move = {};
  if (body) {
    // Only the vertical speed is cleared here; with gravity also at zero the body gains no new
    // fall speed during the hold.
    body->velocity.y = 0.0f;
    body->gravity = {};
  }
}

void RockMonster::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  // HoldForDeath edits its arguments in place, so it gets copies and the base class receives the
  // result.
  ni::NiPoint3 m = move;
  ni::NiMatrix3 r = rotationArg;
  HoldForDeath(m, r);
  GenericNpc::ApplyMovement(m, r);
}

// ---- Turdman ----

void Turdman::UpdateAnimation(float dt) {
  if (model) {
    if (health <= 0.0f) {
      if (!IsAnimationPlaying(80)) PlayOnce(80);
      SuppressAutomaticChoice();
    }
    GenericNpc::UpdateAnimation(dt);
  }
  Def* fart = Level != nullptr && Level->Defs != nullptr ? Level->Defs->Find("effect_fart") : nullptr;
  // Every frame of every fifth second of the clock, not once per such second.
  const float c = clock;
  // The lower limit matters because 0 % 5 is 0: without it the effect would run through the first
  // second. A clock of 5.0 to 5.99 passes, 6.2 does not, 10.4 does again. This part also runs
  // after death and without a model.
  if (fart == nullptr || c < 5.0f || static_cast<int>(c) % 5 != 0) return;
  const ni::NiPoint3 back = rotation.GetColumn(0);
  // Column 0 is the forward axis, so the effect starts 3 units behind and 2 below the target point
  // and heads backward.
  fart->SpawnEffect(*Level, GetTargetPoint() - back * 3.0f - ni::NiPoint3{0.0f, 2.0f, 0.0f}, back * -1.0f);
  SetSoundRadius(PlaySoundEvent(96, nullptr, kBeastRandomVariant, 0, Node.Get()), NpcDef().loopSoundRadius);
}

// ---- TurdManBig ----

void TurdManBig::UpdateAnimation(float dt) {
  if (!model) return;
  Player* player = Level != nullptr ? Level->Player : nullptr;
  if (health <= 0.0f) {
    if (!IsAnimationPlaying(79)) {
      // The player is let go before the death animation starts, since the grab animation it
      // replaces can no longer reach its putdown key.
      if (player != nullptr && player->GetGrabber() == this) player->ReleaseGrab(false);
      PlayOnce(79);
    }
    SuppressAutomaticChoice();
  } else if (IsAnimationPlaying(62)) {
    // Set by OnAnimationEvent when the grab key finds the player out of reach; the grab is then
    // cut short by animation 104 on a later pass.
    if (grabMissed) {
      PlayOnce(104);
      PlayKindSoundAt(94, GetTranslate());
      SuppressAutomaticChoice();
      grabMissed = false;
    } else if (finished) {
      // Ends the shake sound here too, in case the grab finished without a putdown key.
      StopSound(&shakeVoice, false);
      shakeVoice = 0;
    } else {
      SuppressAutomaticChoice();
    }
  }
  // A new attack needs a free choice, which the death and unfinished grab branches above have just
  // taken away.
  if (AutomaticChoiceAllowed() && (finished || IsIdle() || currentSequence == nullptr) && gestureRequestA) {
    ++primaryAttackCount;
    lastAttackTime = clock;
    int choice = 62;
    if (player != nullptr && player->health > 0.0f) {
      ni::NiPoint3 d = player->GetTranslate() - GetTranslate();
      const float e = ni::NiPoint3::Normalize(d);
      // Normalize returns the old length, so e is the distance and d a unit vector. At distance 10
      // and 30 degrees off forward the dot is 0.87 and the grab stays; at 60 degrees it is 0.5 and
      // the swipe is chosen. Without a living player the grab also stays.
      if (e < kTurdGrabReach && d.Dot(rotation.GetColumn(0)) > kTurdGrabFacing && player->GetGrabber() == nullptr) {
        grabMissed = false;
      } else {
        choice = 61;
      }
    }
    PlayOnce(choice);
    SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

bool TurdManBig::CanGrabPlayer() {
  Player* player = Level != nullptr ? Level->Player : nullptr;
  if (player == nullptr || player->health <= 0.0f || player->GetGrabber() != nullptr) return false;
  const ni::NiPoint3 playerFoot = player->GetTranslate();
  ni::NiPoint3 d = playerFoot - GetTranslate();
  const float e = ni::NiPoint3::Normalize(d);
  // The negated comparisons also refuse a NaN distance or angle.
  if (!(e < kTurdGrabReach) || !(d.Dot(rotation.GetColumn(0)) > kTurdGrabFacing)) return false;
  // Out of reach when the player stands higher above the grip than its own height.
  const ni::NiPoint3 grip = GetTargetPoint();
  const float playerHeight = player->GetTopPoint().y - playerFoot.y;
  // The difference counts both ways: with a player 5 tall, a grip 6 above or 6 below the feet is
  // refused, and one 4 away passes.
  if (!(std::fabs(grip.y - playerFoot.y) < playerHeight)) return false;
  ni::NiPoint3 ray = player->GetTargetPoint() - grip;
  float reach = ni::NiPoint3::Normalize(ray);
  // The ray is only as long as the gap between grip and player, so geometry behind the player does
  // not block the grab.
  return !ni::NiBsp::RayCast(grip, ray, reach, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes).IsHit();
}

void TurdManBig::OnAnimationEvent(float time, const char* key) {
  GenericNpc::OnAnimationEvent(time, key);
  Player* player = Level != nullptr ? Level->Player : nullptr;
  if (key == nullptr) return;
  const std::string_view k(key);
  const bool holdsPlayer = player != nullptr && player->GetGrabber() == this;
  if (EqualsIgnoreCase(k, "morph:move_begin")) {
    if (player == nullptr || player->health <= 0.0f) return;
    // Tested again at the key because the player may have moved since the animation was chosen,
    // and because the choice checked neither height nor line of sight.
    if (!CanGrabPlayer()) {
      grabMissed = true;
      return;
    }
    if (Level->CameraRef && Level->CameraRef->GetMode() == Camera::kPlayerView) player->ExitFirstPersonView();
    player->AttachToGrabber(this, dynamic_cast<ni::NiNode*>(FindModelNode("tip")));
  } else if (EqualsIgnoreCase(k, "morph:shake")) {
    if (!holdsPlayer) return;
    player->TakeDamage(1.78f, this);
    if (Level->CameraRef) Level->CameraRef->AddShake(0.5f, 0.4f);
    // One voice serves the whole shake: a new one starts only when the last has ended.
    if (!IsSoundPlaying(shakeVoice)) shakeVoice = PlayKindSoundAt(53, GetTopPoint());
  } else if (EqualsIgnoreCase(k, "morph:putdown")) {
    if (holdsPlayer) player->ReleaseGrab(false);
    // Stopped even when the player is no longer held, so the sound cannot outlast the grab.
    StopSound(&shakeVoice, false);
    shakeVoice = 0;
  }
}

void TurdManBig::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ni::NiPoint3 m = move;
  ni::NiMatrix3 r = rotationArg;
  HoldForDeath(m, r);
  if (IsAnimationPlaying(61)) {
    if (finished) {
      EndRootMotion();
    } else {
      r = ni::NiMatrix3();
      m = {};
    }
  }
  GenericNpc::ApplyMovement(m, r);
}

// ---- Owl ----

void Owl::UpdateAnimation(float dt) {
  if (model) {
    if (health <= 0.0f) {
      if (!IsAnimationPlaying(77)) {
        PlayLooping(77);
        if (Level != nullptr && Level->Defs != nullptr && Level->Defs->Find("RainFeathers") != nullptr) {
          ReportNotPorted("Owl::UpdateAnimation: the RainFeathers definition's vf20 (case 83, 0x0006F820)");
        }
      }
      SuppressAutomaticChoice();
    } else {
      const float before = idleTime;
      idleTime += TickLength;
      // The idle clock runs on each living pass, but a new animation is picked only when the
      // current one ends.
      if (finished) {
        const std::int32_t variants = NpcDef().idleCount;
        // Uses the time before this tick: 3.5 or 6.2 passes, while 4.2 gives 4 % 3 = 1 and plays
        // animation 0 again.
        if (idleTime > 3.0f && static_cast<int>(before) % 3 == 0) {
          // With 4 variants this picks 1 to 3, leaving out the plain idle 0. Fewer than 2 would
          // make the modulus zero or negative, so 0 is played.
          PlayOnce(variants < 2 ? 0 : 1 + Random() % (variants - 1), false);
          idleTime = 0.0f;
        } else {
          PlayOnce(0, false);
        }
      }
    }
  }
  GenericNpc::UpdateAnimation(dt);
}

void Owl::ApplyMovement(const ni::NiPoint3&, const ni::NiMatrix3& rotationArg) {
  // The move is ignored and the base movement is not called; clearing gravity on each call keeps
  // the body from gaining fall speed.
  if (body) body->gravity = {};
  SetRotate(rotationArg);
}

}  // namespace zov::game
