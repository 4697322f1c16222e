// The player's movement update (phase 0): controls into velocity and facing, the ladder
// and ledge steps, and each character's rules for the animation that plays; and the
// animation update (phase 1): the choice of interactions, hanging, ladders, dodges, jumps,
// falls and landings before the locomotion.
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "hud/Hud.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// The remembered attack-hit counters of Yssel's step forward, shared by every player.
std::int32_t punchHitMark = 0;
std::int32_t kickHitMark = 0;

}  // namespace

// A play started once holds until it finishes: the locomotion choice, which plays without
// force, does not replace it (the spin flame's 187 and the back spin 189 run out this way).
void Player::Play(int index, bool once, bool force) {
  if (!Has(index)) return;
  PlayAnimation(animationTable[index], once, !once, force, 0.0f);  // from its start
}

std::uint32_t Player::PlayEvent(int kind, const ni::NiPoint3* at) {
  // A random variant of the event; at the point when given, else on the player's node.
  return PlaySoundEvent(kind, at, 2, 0, at != nullptr ? nullptr : Node.Get());
}

void Player::ShakeCamera() {
  if (Level != nullptr && Level->CameraRef) Level->CameraRef->AddShake(0.5f, 0.4f);
}

void Player::RestoreBounds() {
  const ni::NiPoint3 foot = GetTranslate();
  if (body) body->halfExtents.y = characterDef->boundCenter;
  boundCenter = characterDef->boundCenter;
  boundHeight = characterDef->boundHeight;
  dodgeShrunk = false;
  SetTranslate(foot);
}

void Player::EndDodgeShrink() {
  if (dodgeShrunk) RestoreBounds();
}

void Player::UpdatePlayerMovement() {
  const float tick = TickLength;
  attackTimer = std::min(attackTimer + tick, 5.0f);  // M1
  pinRoot = false;                                    // M2
  if (body) {                                         // M3
    body->halveHorizontalVelocity = true;
    body->held = false;
    body->noWorldPush = false;
    body->integrateWhenHeld = false;
  }
  ni::NiPoint3 move;  // M4
  ni::NiMatrix3 facing = rotation;
  const ni::NiMatrix3 start = rotation;
  moveDirection = {};
  UpdatePadControls(move, facing);  // M5
  if (body && (body->contactFlags & phys::kCharClimbable) != 0) move = {};  // M6
  // M7: the ladder and ledge steps start from the facing before the pad's turn; what they
  // leave counts only while the player climbs, hangs or interacts.
  ni::NiMatrix3 climbFacing = start;
  UpdateLadder(move, climbFacing);
  UpdateLedge(move, climbFacing);

  if (onLadder != 0 || ledgeHang != 0 || interacting != 0 || Plays(83)) {  // M8
    if (currentWeapon != nullptr) {
      grabStowedWeapon = currentWeapon;
      weaponPutAwayPending = weaponTakeOutPending = 0;
      pendingWeapon = nullptr;
      EquipWeapon(nullptr);
      StopOverlay();
    }
    if (body) {
      body->velocity = {};
      body->gravity = {};
    }
    // Hanging, or at a lever, button or wheel, the stick moves nothing: the interaction
    // holds the Player where the script's move began.
    if (ledgeHang != 0 || interacting != 0) move = {};
    // The pad's turn is dropped: on a ladder or a ledge their steps have set the facing.
    facing = onLadder != 0 || ledgeHang != 0 ? climbFacing : start;
  } else {
    climbingUp = climbingDown = 0;
    ledgeDropTime = ledgeClimbTime = 0.0f;
    float g = -95.0f;
    if (characterType == 4) g = lastVelocity.y > 0.0f ? -130.0f : -180.0f;
    // Inside the walker its own tick gave the body no gravity (it carries the rider at its
    // height); this step, which comes after, must not give it back.
    if (body && !(walker != nullptr && walker->IsActive())) body->gravity = {0.0f, g, 0.0f};
    // A held Player's weapon waits for the release, which gives it back.
    if (grabStowedWeapon != nullptr && GetGrabber() == nullptr) {
      EquipWeapon(grabStowedWeapon);
      grabStowedWeapon = nullptr;
    }
  }
  if (onLadder != 0 || ledgeHang != 0 || interacting != 0) {  // M9
    if (Level != nullptr && Level->CameraRef) Level->CameraRef->RequestRecentre();
    if (interacting == 0 && body) body->noWorldPush = true;
  }
  if (walker == nullptr) {  // M10
    rootMotionAbsolute = false;
    ApplyMotionRules(move, facing);
  }
  moveVelocity = move;  // M11
  if (body) body->velocity = body->velocity + move;
  SetRotate(facing);
}

void Player::ApplyMotionRules(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  const float tick = TickLength;
  phys::CharBody* b = body.get();
  if (b == nullptr) return;
  auto holdStill = [&] {
    move = {};
    facing = rotation;
  };
  auto noFall = [&] {
    if (finished) return;
    b->velocity.y = 0.0f;
    pinRoot = true;
    b->gravity = {};
  };
  auto freeze = [&] {
    move = {};
    pinRoot = true;
    b->halveHorizontalVelocity = false;
    b->velocity = {};
    b->gravity = {};
  };
  auto shared = [&] {
    if (Plays(41)) {
      if (finished) {
        ledgeHang = ledgeClimbUp = 0;
        move = {};
      } else {
        freeze();
      }
    }
    if (Plays(247)) {
      move = {};
      b->velocity = {};
      b->gravity = {};
    }
    if (Plays(46)) {
      rootMotionAbsolute = true;
      if (finished) {
        onLadder = ladderTopExit = 0;
        move = {};
      } else {
        freeze();
      }
    }
  };
  auto landingAndCatch = [&] {
    if (Plays(29) && landingHold != 0) move = {};
    if (Plays(36) && finished) ledgeCatch = 0;
  };

  if (modelName == "Krosso") {
    b->excludeOwnerModel = false;
    if (Plays(27) || Plays(33)) noFall();
    if (Plays(209)) noFall();
    if (Plays(210)) b->gravity = {0.0f, -300.0f, 0.0f};
    if (Plays(211)) holdStill();
    if (Plays(101) || Plays(83)) holdStill();
    if (Plays(106)) {
      holdStill();
      pinRoot = true;
    }
    landingAndCatch();
    shared();
    if (Plays(190)) holdStill();
    if (Plays(184) && !finished) {
      b->velocity.x = b->velocity.z = 0.0f;
      holdStill();
      b->halveHorizontalVelocity = false;
      pinRoot = true;
    }
    if (Plays(187) || Plays(189)) holdStill();
    if (Plays(188)) UpdateSpinFlame(move);
    if (health <= 0.0f && model && (model->flags & ni::NiAVObject::kAppCulled) != 0) b->SetActive(false);
  } else if (modelName == "Vek") {
    for (int jump : {27, 33, 30, 118, 124, 121, 152, 158, 155}) {
      if (!Plays(jump)) continue;
      noFall();
      break;
    }
    if (Plays(101) || Plays(127) || Plays(161) || Plays(83)) holdStill();
    if (Plays(106)) {
      holdStill();
      pinRoot = true;
    }
    landingAndCatch();
    shared();
    TurnToLockedTargetOnRelease(facing);
    if (IsSequencePlaying("machine_gun_attack1")) rumble.Add(0.5f, 0.5f, 0.3f, 0);
    if (Plays(217) || Plays(218)) {
      if (!finished) {
        b->velocity.x = b->velocity.z = 0.0f;
        holdStill();
        pinRoot = true;
        b->halveHorizontalVelocity = false;
      } else {
        ReportNotPorted("Vek vfF8: tentacle push end (EndRootMotion + SetRotation with stale columns, 0x000849D9)");
      }
    }
  } else if (modelName == "Yssel") {
    if (Plays(27) || Plays(33)) noFall();
    if (Plays(101) || Plays(83)) holdStill();
    if (Plays(106)) {
      holdStill();
      pinRoot = true;
    }
    landingAndCatch();
    shared();
    if (Plays(182)) {
      if (finished) {
        RestoreBounds();
      } else {
        b->velocity.y = 0.0f;
        b->gravity = {};
        holdStill();
        pinRoot = true;
      }
    }
    if (Plays(183)) b->velocity.y = std::min(b->velocity.y, 0.0f);
    // The shrink lasts while a dodge that shrinks plays: one cut short by another animation
    // (a hurt, a script's, a death) gives it back here, as its own end would.
    if (!Plays(94) && !Plays(95) && !Plays(97) && GetGrabber() == nullptr) EndDodgeShrink();
    if (Plays(94) || Plays(95) || Plays(96) || Plays(97)) {
      if (finished) {
        RestoreBounds();
      } else {
        b->velocity.x = b->velocity.z = 0.0f;
        b->velocity.y = std::min(b->velocity.y, 0.0f);
        b->halveHorizontalVelocity = false;
        holdStill();
        pinRoot = true;
        if (!Plays(96)) {
          const bool replace = boundHeight != 2.5f;
          const ni::NiPoint3 foot = GetTranslate();
          b->halfExtents.y = 2.5f;
          boundHeight = 2.5f;
          boundCenter = 2.5f;
          dodgeShrunk = true;
          if (replace) SetTranslate(foot);
        }
      }
    }
    if (Plays(181)) {
      b->velocity = {};
      holdStill();
    }
    auto stepForward = [&] {
      const ni::NiPoint3 forward = rotation.GetColumn(0);
      b->velocity = b->velocity + forward * (1.0f / tick);
    };
    if (Plays(169) || Plays(170) || Plays(171) || Plays(172)) {
      b->velocity = {};
      move = move * 0.1f;
      facing = rotation;
      if (!finished) {
        punchHitMark = hitCount;
      } else if (hitCount == punchHitMark + 1) {
        stepForward();
      }
    }
    if (Plays(179)) {
      b->velocity = {};
      holdStill();
    }
    if (Plays(173) || Plays(174) || Plays(175) || Plays(176) || Plays(177) || Plays(178)) {
      b->velocity = {};
      move = move * 0.1f;
      facing = rotation;
      if (animationStart >= clock - tick) kickHitMark = specialHitCount;
      if (finished && specialHitCount == kickHitMark + 1) stepForward();
    }
    if (Plays(180)) {
      b->velocity = {};
      b->halveHorizontalVelocity = false;
      holdStill();
      pinRoot = true;
    }
  }
}

void Player::UpdatePlayerAnimation(float dt) {
  const float tick = TickLength;
  CharacterDef& def = *characterDef;
  // U1: any pad input ends the idle time.
  if (Level != nullptr && Level->Pads != nullptr && Level->Pads->active != nullptr) {
    for (input::Pad* each : Level->Pads->pads) {
      if (each != nullptr && each->present && !each->IsIdle()) idleTime = 0.0f;
    }
  }
  KeepWeaponClear();  // U2
  // U3: measures.
  moveAmount = std::hypot(moveVelocity.x, moveVelocity.z);
  ni::NiPoint3 flatMove{moveVelocity.x, 0.0f, moveVelocity.z};
  ni::NiPoint3::Normalize(flatMove);
  const float forward = flatMove.Dot(rotation.GetColumn(0));
  const float side = flatMove.Dot(rotation.GetColumn(2));
  const float bodySpeed = body ? std::hypot(body->velocity.x, body->velocity.z) : 0.0f;
  const ni::NiPoint3 foot = GetTranslate();
  const float fallDepth = lastGroundHeight - foot.y;
  const float vy = body ? body->velocity.y : 0.0f;
  // U4, U6. Inside an active walker the model stays hidden: the walker hid it on entry and
  // shows it again on leaving, and showing it here would undo that on the very next tick.
  const bool inWalker = walker != nullptr && walker->IsActive();
  if (health > 0.0f && !firstPerson && model && !inWalker) {
    model->flags = static_cast<std::uint16_t>(model->flags & ~ni::NiAVObject::kAppCulled);
  }
  const float sneakWalkMid = (def.walkSpeed - def.sneakSpeed) * 0.5f + def.sneakSpeed;
  const float walkRunMid = (def.runSpeed - def.walkSpeed) * 0.5f + def.walkSpeed;
  const float sneakHalf = def.sneakSpeed * 0.5f;
  const bool grounded = body && body->grounded;
  const bool healthFell = health < previousHealth;
  const bool ammoRose = SyncHud();  // U5
  if (walker != nullptr && walker->IsActive()) return;  // U7: the walker animates its cockpit itself

  bool mayChoose = true;
  bool rodentIdles = false;
  if (characterType == 4) {  // U8
    rodentIdles = ChooseRodentAnimation(moveAmount, vy, side);
  } else if (interacting != 0) {
    // The interaction lasts while the move the script started plays: the names are the ones
    // the lever, button and wheel natives play.
    bool moving = false;
    for (const char* move : kInteractionMoves) moving = moving || IsSequencePlaying(move);
    if (!moving || finished) {
      interacting = 0;
    } else {
      mayChoose = false;  // the walk under a held stick would cut the move short
    }
  } else if (grabber != nullptr) {
    HoldGrab(mayChoose);
  } else if (pushedRequest == 1 || pushedRequest == 2) {
    BeginRootMotion();
    // Not interruptible until it has run: the locomotion choice below would otherwise replace
    // the knock-down in the same tick.
    const int pushed = pushedRequest == 1 ? 217 : 218;
    if (Has(pushed)) PlayAnimation(animationTable[pushed], false, false, false, 0.0f);
    pushedRequest = 0;
  } else if (body && (body->contactFlags & phys::kCharClimbable) != 0) {
    if (!Plays(82)) {
      Play(82);
      RemoveImpactEffects();
    }
    mayChoose = false;
  } else if (fallDepth > 41.0f && vy < -40.0f) {
    if (fallDepth > 100.0f) {
      TakeDamage(55555.0f, nullptr);
      if (health <= 0.0f) deathKind = 7;
    }
    if (!Plays(102)) Play(102);
    Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
    if (camera != nullptr && (camera->GetMode() == Camera::kSide || camera->GetMode() == Camera::kFixedVector)) {
      ExitFirstPersonView();
    }
    HoldControl(kControlOffByLevel, true);  // given back by the level's script, as a script's switch
    mayChoose = false;
  } else if (health <= 0.0f) {
    ChooseDeathAnimation();
    mayChoose = false;
  } else if (!grounded || (grabReleaseTurn == 0 && (!Plays(190) || finished))) {
    StepAttackAnimation(mayChoose, healthFell, ammoRose);
  } else {
    grabReleaseTurn = 0;
    Play(190);
    mayChoose = false;
  }
  // U9: the surface-hurt voice ends with its animation.
  if (!Plays(83)) StopAndClearSound(&surfaceHurtSound);

  // U10: locomotion.
  if (rodentIdles) {
    ChooseLocomotionAnimation(mayChoose, moveAmount, side, forward, sneakHalf, sneakWalkMid, walkRunMid, dt);
  } else if (mayChoose && characterType != 4) {
    const int kind = WeaponKind();
    // The fast loop: 34, 125 or 159 by the weapon. Only a fall that starts without a jump
    // asks whether the model has 34.
    auto fallLoop = [&](bool quick) {
      if (quick) {
        Play(kind == 2 || kind == 4 ? 125 : kind == 3 ? 159 : 34);
      } else {
        Play(kind == 2 || kind == 4 ? 119 : kind == 3 ? 153 : 28);
      }
    };
    if (ledgeHang != 0) {
      if (!Has(36)) ledgeCatch = 0;
      if (ledgeClimbUp == 0) {
        if (ledgeCatch == 0) {
          Play(Has(37) ? 37 : 36);
        } else if (!Plays(36)) {
          Play(36);
          PlayEvent(69);
        }
      } else if (!Plays(41)) {
        BeginRootMotion();
        Play(41, true);
        PlayEvent(70);
      }
    } else if (onLadder != 0) {
      if (ladderTopExit != 0) {
        if (!Plays(46)) {
          StopAnimation();
          Play(46, true);
          BeginRootMotion();
        }
      } else if (ladderFromTop != 0) {
        if (!Plays(247)) {
          StopAnimation();
          Play(247, true);
        }
      } else if (climbingUp != 0) {
        Play(44);
        if (currentSequence != nullptr) SetSequenceFrequency(currentSequence, 1.0f);
      } else if (climbingDown != 0) {
        if (Has(45)) {
          Play(45);
        } else {
          Play(44);
          if (currentSequence != nullptr) SetSequenceFrequency(currentSequence, -1.0f);
        }
      } else {
        if (!Plays(44) && !Plays(45)) Play(44);
        SeekAnimationToKey(nullptr, clock);
      }
    } else if (surfaceHurtRequest != 0 || Plays(83)) {
      surfaceHurtRequest = 0;
      if (Plays(83)) {
        if (finished) ChooseLocomotionAnimation(mayChoose, moveAmount, side, forward, sneakHalf, sneakWalkMid, walkRunMid, dt);
      } else {
        PlayFaceKey(2);
        Play(83, true);
        rumble.Add(0.9f, 0.9f, 0.2f, 1);
        if (!IsSoundPlaying(surfaceHurtSound)) surfaceHurtSound = PlayEvent(77);
      }
    } else if ((dodgeLeft != 0 && !Plays(94)) || (dodgeRight != 0 && !Plays(95)) || (dodgeBack != 0 && !Plays(96)) ||
               (dodgeForward != 0 && !Plays(97))) {
      int index = 97;
      if (dodgeLeft != 0 && !Plays(94)) {
        index = 94;
      } else if (dodgeRight != 0 && !Plays(95)) {
        index = 95;
      } else if (dodgeBack != 0 && !Plays(96)) {
        index = 96;
      }
      BeginRootMotion();
      Play(index, true);
      PlayEvent(index == 96 ? 85 : 86);
    } else if (Plays(94) || Plays(95) || Plays(96) || Plays(97)) {
      if (finished) ChooseLocomotionAnimation(mayChoose, moveAmount, side, forward, sneakHalf, sneakWalkMid, walkRunMid, dt);
    } else if (healthFell && Has(71)) {
      if (!Plays(71)) Play(71, true);
    } else {
      const bool moving = moveVelocity.Dot(moveVelocity) >= sneakHalf * sneakHalf && animationStart <= clock - 0.05f;
      const bool vekRecovers =
          modelName == "Vek" && !moving && (Plays(29) || Plays(120) || Plays(101) || Plays(127) || Plays(154) || Plays(161));
      const bool recovering = vekRecovers || Plays(35) || Plays(32) || Plays(126) || Plays(123) || Plays(160) ||
                              Plays(157) || (modelName != "Vek" && Plays(29) && !moving);
      if (recovering) {
        float rate = 1.0f;
        if (CharacterAnimation* entry = FindAnimationEntry(currentSequence)) rate = entry->frequency;
        if (jumpRequest || jumpSpeedUp != 0) {
          rate *= 3.0f;
          jumpSpeedUp = 1;
        }
        if (currentSequence != nullptr) SetSequenceFrequency(currentSequence, rate);
        if (finished) ChooseLocomotionAnimation(mayChoose, moveAmount, side, forward, sneakHalf, sneakWalkMid, walkRunMid, dt);
      } else if (jumpRequest || jumpSpeedUp != 0) {
        jumpStartHeight = foot.y;
        jumpSpeedUp = 0;
        if (modelName == "Vek") {
          if (!IsJumpStarting()) {
            BeginRootMotion();
            const bool standing = bodySpeed < sneakWalkMid;
            int index = -1;
            if (kind <= 1) {
              index = standing ? 27 : 33;
            } else if (kind == 2 || kind == 4) {
              index = standing ? 118 : 124;
            } else if (kind == 3) {
              index = standing ? 152 : 158;
            }
            if (index >= 0) Play(index, true);
            PlayEvent(51);
          }
        } else if (!Plays(27) && !Plays(33)) {
          BeginRootMotion();
          Play(bodySpeed > walkRunMid && forward > 0.5f && Has(33) ? 33 : 27, true);
          PlayEvent(51);
        }
      } else if ((grounded || (body && (body->contactFlags & phys::kCharSpecial) != 0)) &&
                 (Plays(102) || lastVelocity.y < -40.0f || IsJumping())) {
        Land(fallDepth, bodySpeed, sneakWalkMid, forward, side, foot);
      } else if (IsJumpStarting()) {
        if (finished) {
          fallLoop(bodySpeed >= sneakWalkMid);
          if (lastVelocity.y > -20.0f) lastVelocity.y = -30.0f;
          if (body) body->velocity.y = lastVelocity.y;
        }
      } else if (IsJumping()) {
      } else if (vy < -50.0f) {
        fallLoop(bodySpeed >= sneakWalkMid && Has(34));
      } else {
        ChooseLocomotionAnimation(mayChoose, moveAmount, side, forward, sneakHalf, sneakWalkMid, walkRunMid, dt);
      }
    }
  }

  // U11: idle lines every tick of the seconds 5, 10, 15, ...
  if (animationUpdated) {
    if (idleTime >= 5.0f && static_cast<int>(idleTime) % 5 == 0) {
      const int n = (def.keyFiles.count(0) != 0 ? 1 : 0) + (def.keyFiles.count(1) != 0 ? 1 : 0);
      if (n > 0) PlayFaceKey(static_cast<std::uint32_t>(Random() % n));
    }
  } else {
    idleTime = 0.0f;
  }
  AdvanceAnimation();  // U12
  // U13.
  if (grounded || (body && (body->contactFlags & (phys::kCharSpecial | phys::kCharClimbable)) != 0) || ledgeHang != 0 ||
      onLadder != 0) {
    lastGroundHeight = GetTranslate().y;
  }
  (void)tick;
  RefreshView();
}

bool Player::ChooseRodentAnimation(float speed, float v, float side) {
  const ni::NiPoint3 foot = GetTranslate();
  const bool grounded = body && body->grounded;
  if (health <= 0.0f) {
    if (Plays(77) || Plays(78) || Plays(79)) return false;
    if (deathKind == 17 || deathKind == 20) {
      Play(79, true);
    } else {
      Play(77, true);
      if (deathKind == 18) PlayEvent(98);
    }
    return false;
  }
  if (IsJumping() && v < -300.0f) {
    TakeDamage(55555.0f, nullptr);
    if (health <= 0.0f) deathKind = 7;
  }
  if (jumpRequest) {
    Play(33, true);
    jumpStartHeight = foot.y;
    PlayEvent(51);
  } else if (grounded && (lastVelocity.y < -40.0f || IsJumping() || (lastVelocity.y < -20.0f && IsJumpStarting()))) {
    Play(35, true);
    AlertAi();
    PlayEvent(50);
  } else if (IsJumpStarting()) {
    if (finished) Play(28);
  } else if (IsJumping()) {
    if (v < -100.0f && lastVelocity.y > -100.0f) PlayEvent(105);
  } else if (v < -50.0f) {
    if (v < -100.0f && lastVelocity.y > -100.0f) PlayEvent(105);
    Play(28);
  } else if ((Plays(29) || Plays(35)) && !finished) {
  } else if (speed <= 0.0f) {
    if (attackRequest0) {
      if (!Plays(111)) Play(111);
    } else {
      Play(0);
      return true;
    }
  } else if (side > 0.1f) {
    if (!Plays(110)) Play(110);
  } else if (side < -0.1f) {
    if (!Plays(109)) Play(109);
  } else {
    Play(21);
  }
  return false;
}

void Player::ResetForRespawn() {
  StopAnimation();
  StopOverlay();
  // The loops and the effects of the attacks the respawn cuts short end with them.
  StopAndClearSound(&chargeLoopSound);
  StopAndClearSound(&spinFlameSound);
  RemoveImpactEffects();
  EndDeathEffects();
  // Only the dodge changes the height, and the respawn cuts it short.
  if (boundHeight != characterDef->boundHeight) RestoreBounds();
  // The respawn ends a script's hide (a cutscene's). Every other hold is given back by its
  // own holder, in its time or at its end: the camera still looking from the eyes, a gun
  // still mounted, a respawn glow still burning (or deleted meanwhile).
  HoldHidden(kHiddenByScript, false);
  if (body) body->velocity = {};
  lastVelocity = {};
  health = maxHealth;
  runTime = lastRunTime = 0.0f;
  grabStowedWeapon = nullptr;
  if (ratRide != nullptr) ratRide->rideTimer = 0.0f;  // the ride's start phase runs again
  // A hold ends as the grabber's own release would end it: control back, the node out of
  // the grabber's hand; but the player comes back whole, without the release's blow.
  ReleaseGrab(false, false);
  HoldControl(kControlOffByGrab, false);  // also a grab whose grabber went without a release
  grabSync = grabReleaseTurn = grabHeld = grabByTurdman = 0;
  EquipWeapon(nullptr);
  attackTimer = -10.0f;
  surfaceDamageTime = -10.0f;
  jumpRequest = false;
  jumpSpeedUp = onLadder = ledgeHang = interacting = 0;
  ledgeClimbUp = ledgeCatch = 0;
  ladderTopExit = ladderFromTop = climbingUp = climbingDown = 0;
  dodgeLeft = dodgeRight = dodgeBack = dodgeForward = 0;
  slamRequest = surfaceHurtRequest = pushedRequest = 0;
  pendingWeapon = nullptr;
  aimOnTarget = aimAtPoint = 0;
  jumpKickRequest = 0;
  weaponPutAwayPending = weaponTakeOutPending = 0;
  lockedOn = 0;
  lockOnTarget = nullptr;
  attackInput0 = attackInput1 = 0.0f;
  firstPerson = false;
  slideTimer = airTime = 0.0f;
  zoomTime = aimReleaseTime = 0.0f;
  moveVelocity = {};
  turnInput = 0.0f;
  attackRequest0 = attackRequest1 = false;
  chargeAttackRequest = runKickRequest = 0;
  ladderSearchTimer = ledgeSearchTimer = 1.0f;
  if (body) body->ResetContacts();
  if (Level != nullptr && Level->HudRef) {
    Level->HudRef->SendString("weapons", "select", "");
    Level->HudRef->SendNumber("weapons", "ammo", -1.0f);
  }
}

}  // namespace zov::game
