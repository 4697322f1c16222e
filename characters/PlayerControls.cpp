// The player's pad controls: the pad read through the control map, the press history, the
// rumble mix, and the ground controls (special moves, steering and speed, jump, re-centre,
// weapons, attacks, first-person view).
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "world/DefScene.h"
#include "characters/CharacterDef.h"
#include "characters/Cannon.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "npcs/AiAgent.h"
#include "scene/NiCamera.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// Turns one tick of pad state into the player's movement, facing, camera inputs and action
// requests. UpdatePadControls clears the old requests, reads axes and buttons through the control
// map, updates the press history and rumble, then runs one of four branches: a ride, the rat ride,
// held still, or the ground controls. On the ground UpdateSpecialControls goes first, because it
// can use up the attack inputs; ComputeGroundMove then steers through TurnTowardsInput and sets
// the speed, and jump, re-centre, weapons and attacks follow. move and facing travel by reference,
// so each step sees what the one before it left.
float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// x and z of v, normalised (zero stays zero).
ni::NiPoint3 Flat(ni::NiPoint3 v) {
  v.y = 0.0f;
  ni::NiPoint3::Normalize(v);
  return v;
}

}  // namespace

// Arc cosine by atan2: 0.5 gives atan2(0.866, 0.5), about 1.047. Inputs at or past either end
// return pi or 0, so a dot product that rounds to just over 1 yields no NaN.
double SafeAcos(float x) {
  if (x <= -1.0f) return 3.1415927;
  if (x >= 1.0f) return 0.0;
  return std::atan2(std::sqrt((1.0 - x) * (1.0 + x)), static_cast<double>(x));
}

// Adds up the envelopes of the running slots and ages them by tick. The caller must have checked
// pad. While rumbleOff is set the slots do not age, so they carry on from the same point
// afterwards.
void Player::MixRumble(float tick) {
  if (rumbleOff != 0) {
    pad->SetRumble(0.0f, 0.0f, false);
    return;
  }
  float sumA = 0.0f;
  float sumB = 0.0f;
  for (int i = 0; i < RumbleTable::kSlots; ++i) {
    if (rumble.remaining[i] == 0.0f) continue;
    // With inverseDuration as one over the duration, f is the share of time left and falls from 1
    // to 0. At f = 0.25 shape 1 weighs about 0.71, shape 2 has risen to 0.75 and shape 3 has faded
    // to 0.25.
    const float f = rumble.remaining[i] * rumble.inverseDuration[i];
    float w = 0.0f;
    bool contributes = true;
    switch (rumble.shape[i]) {
      case 0: w = 1.0f; break;
      case 1: w = std::sin(f * 3.1415920f); break;
      case 2: w = 1.0f - f; break;
      case 3: w = f; break;
      // An unknown shape adds nothing but still ages below, so its slot runs out too.
      default: contributes = false; break;
    }
    if (contributes) {
      sumA += rumble.strengthA[i] * w;
      sumB += rumble.strengthB[i] * w;
    }
    rumble.remaining[i] -= tick;
    // Exactly 0 marks a slot as idle for the test at the top of the loop, so an overshoot must not
    // stay negative.
    if (rumble.remaining[i] < 0.0f) rumble.remaining[i] = 0.0f;
  }
  pad->SetRumble(std::min(sumA, 1.0f), std::min(sumB, 1.0f), false);
}

void Player::UpdatePadControls(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  const float tick = TickLength;
  // A1: the pad and this tick's requests.
  pad = nullptr;
  if (Level != nullptr && Level->Pads != nullptr) pad = Level->Pads->active != nullptr ? Level->Pads->active : Level->Pads->pads[0];
  // Requests are cleared before anything can set them, so each lasts one tick. moveInput, the look
  // inputs and actionBits are not reset here; without a pad or control the block below leaves
  // their previous values.
  moveVelocity = {};
  jumpRequest = false;
  dodgeLeft = dodgeRight = dodgeBack = dodgeForward = 0;
  slamRequest = 0;
  chargeAttackRequest = runKickRequest = jumpKickRequest = 0;
  attackRequest0 = attackRequest1 = false;
  turnInput = 0.0f;
  attackInput0 = attackInput1 = 0.0f;

  // A2: the axes, the action word and the attack inputs.
  if (controllable && pad != nullptr) {
    const ControlMap& map = controlMap;
    auto av = [&](int entry) { return map.AnalogValue(pad, entry); };
    auto held = [&](int entry) { return map.IsHeld(pad, entry) ? 1 : 0; };
    auto stickX = [&](int entry) { return static_cast<float>(pad->StickX(map.current[entry])); };
    auto stickY = [&](int entry) { return static_cast<float>(pad->StickY(map.current[entry])); };
    constexpr std::uint8_t none = ControlMap::kNone;
    // Stick and button pair add up before the clamp: a stick at 0.8 with entry 10 at 1 makes 1.8,
    // held to 1. Opposite buttons cancel out.
    const float forward = (map.current[1] == none ? 0.0f : stickY(1)) + av(10) - av(11);
    moveInput.y = Clamp1(forward);
    const float sideways = (map.current[2] == none ? 0.0f : stickX(2)) + av(13) - av(12);
    moveInput.x = Clamp1(sideways);
    // The third axis (entry 3, else the trigger pair 15/14) moves nothing: it reads as 0.
    moveInput.z = 0.0f;
    // Entry 4 replaces the button pair, while entry 6 adds to whichever of the two was read. The
    // horizontal look works the same way with entries 5 and 7.
    float lookY = map.current[4] == none ? av(16) - av(17) : stickY(4);
    if (map.current[6] != none) lookY += stickY(6);
    lookInputY = Clamp1(lookY);
    float lookX = map.current[5] == none ? av(19) - av(18) : stickX(5);
    if (map.current[7] != none) lookX += stickX(7);
    lookInputX = Clamp1(lookX);
    if (map.current[8] == none) {
      cameraInputY = 0.0f;
      cameraInputX = av(23) - av(22);
    } else {
      cameraInputX = stickX(8);
      cameraInputY = stickY(8);
    }
    // Entries 24, 26, 27, 28 and 30 land in bits 0 to 4, so holding 24 and 27 gives 0x05. The
    // ground controls below test these masks.
    actionBits = static_cast<std::uint16_t>(held(24) | held(26) << 1 | held(27) << 2 | held(28) << 3 | held(30) << 4);
    // Entry 16 stands in for the toggle only when both entry 8 and entry 20 are unassigned.
    const int toggle = map.current[8] == none && map.current[20] == none ? 16 : 20;
    if (held(toggle) != 0) actionBits = static_cast<std::uint16_t>(actionBits | 0x20);
    attackInput0 = av(31);
    attackInput1 = av(32);
  }

  // A3 to A5: the AI agent, the press history and the rumble.
  if (aiAgent) aiAgent->Update(tick);
  // Must run before the ground controls, whose jump and re-centre tests ask NewestPress about this
  // tick.
  controlMap.UpdateHistory(pad, tick);
  if (pad != nullptr) MixRumble(tick);

  // A6 and B: the cannon's step; the walker and the rodent's ride take over while they run.
  // B4: otherwise the ground controls, unless the player is held still or manning a gun.
  if (RunRideControls(move, facing)) {
  } else if (ratRide != nullptr) {
    UpdateSpecialControls(move, facing);
  } else if (Frozen || health <= 0.0f || !controllable || (cannon != nullptr && cannon->IsMounted())) {
    moveInput = {};
    runTime = lastRunTime = 0.0f;
    // While the Player is dead, held, frozen or at a gun the trigger is not read, so no release
    // would end the charge loop: it ends here.
    StopAndClearSound(&chargeLoopSound);
  } else {
    Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
    // G1 to G5.
    firstPerson = camera != nullptr && camera->GetMode() == Camera::kPlayerView;
    UpdateSpecialControls(move, facing);
    ComputeGroundMove(move, facing);
    moveVelocity = move;
    const float midWalkRun = (characterDef->walkSpeed + characterDef->runSpeed) * 0.5f;
    // The null test keeps an empty mix from matching an empty animation table entry.
    const bool runSequence = mixActive && mixSequence != nullptr &&
                             (mixSequence == animationTable[21] || mixSequence == animationTable[114] ||
                              mixSequence == animationTable[135] || mixSequence == animationTable[148]);
    if (runSequence && std::hypot(move.x, move.z) > midWalkRun) {
      lastRunTime = runTime;
      runTime += tick;
    } else {
      // lastRunTime outlives the run by one tick: the first tick without running clears only
      // runTime, the second finds it 0 and clears lastRunTime as well.
      if (runTime == 0.0f) lastRunTime = 0.0f;
      runTime = 0.0f;
    }
    UpdateAim(facing);
    // G7: the jump, only within a quarter second of pressing it.
    const bool jumpPressed = controlMap.NewestPress() == 24;
    const bool busy = ladderTopExit != 0 || ladderFromTop != 0 || ledgeClimbUp != 0 || ledgeCatch != 0 || interacting != 0;
    // A body still moving upward does not count as standing. A ladder bypasses the ground test
    // altogether.
    const bool groundOk = (IsOnGround() && !firstPerson && body != nullptr && body->velocity.y <= 0.0f) || onLadder != 0;
    const bool climbing = body != nullptr && (body->contactFlags & phys::kCharClimbable) != 0;
    const bool airborne = characterType != 4 && (IsJumpStarting() || IsJumping());
    // The button must still be down and also be the newest press, so holding it does not jump
    // again on landing.
    if ((actionBits & 0x01) != 0 && ledgeHang == 0 && (onLadder == 0 || jumpPressed) && !busy && !Plays(101) &&
        groundOk && !climbing && !airborne && jumpPressed) {
      jumpRequest = true;
      if (characterType == 4 && body != nullptr && body->grounded) {
        ReportNotPorted("Player: the rodent's jump impulse (without a ride)");
      }
    }
    // G8: the camera re-centre.
    if ((actionBits & 0x02) != 0 && onLadder == 0 && ladderTopExit == 0 && ladderFromTop == 0 && ledgeHang == 0 &&
        ledgeClimbUp == 0 && ledgeCatch == 0 && interacting == 0 && !IsAttacking() && controlMap.NewestPress() == 26 &&
        camera != nullptr && camera->GetMode() == Camera::kChase) {
      camera->RequestRecentre();
    }
    // G9 to G12.
    if ((actionBits & 0x04) != 0) CycleWeapon(0);
    if ((actionBits & 0x08) != 0) CycleWeapon(1);
    ChooseAttackByType(0, attackInput0, facing);
    ChooseAttackByType(1, attackInput1, facing);
    TurnTowardTarget(facing);
    UpdateFirstPersonView();
    // Weapon kind 3 also narrows the view to 45 degrees below, half of the usual 90, so the look
    // input is halved to match.
    if (firstPerson && WeaponKind() == 3) {
      lookInputY *= 0.5f;
      lookInputX *= 0.5f;
    }
  }

  // D: the first-person view faces the camera and ends on anything but standing.
  if (!controllable) return;
  Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
  ni::NiCamera* view = camera != nullptr ? camera->GetNiCamera() : nullptr;
  if (firstPerson && view != nullptr) {
    // The camera's pitch is dropped to keep the body upright. With d = (1, 0, 0) the negated cross
    // product gives (0, 0, 1), so the three columns form the identity.
    const ni::NiPoint3 d = Flat(view->world.rotation.GetColumn(0));
    const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
    facing.SetColumn(0, d);
    facing.SetColumn(1, up);
    facing.SetColumn(2, -ni::NiPoint3::NormalizedCross(up, d));
  }
  bool leave = IsJumpStarting() || IsJumping() || health <= 0.0f || onLadder != 0 || ladderTopExit != 0 ||
               ladderFromTop != 0 || ledgeHang != 0 || ledgeClimbUp != 0 || ledgeCatch != 0 || !IsOnGround() ||
               grabber != nullptr;
  // For these two types an attack or dodge request also ends the view; other types may attack and
  // stay in it.
  if (characterType == 2 || characterType == 3) {
    leave = leave || attackRequest0 || attackRequest1 || chargeAttackRequest != 0 || runKickRequest != 0 ||
            jumpKickRequest != 0 || dodgeLeft != 0 || dodgeRight != 0 || dodgeBack != 0 || dodgeForward != 0;
  }
  if (leave && firstPerson) ExitFirstPersonView();
  if (firstPerson && camera != nullptr) {
    if (characterType == 2 || characterType == 3) {
      camera->SetFov(90.0f);
    } else {
      const int kind = WeaponKind();
      // Kinds above 4 leave the field of view as it was.
      if (kind == 3) {
        camera->SetFov(45.0f);
      } else if (kind <= 4) {
        camera->SetFov(90.0f);
      }
    }
  }
}

// Per-model controls, chosen by modelName. Also called alone during the rat ride, where no ground
// movement follows.
void Player::UpdateSpecialControls(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  const float tick = TickLength;
  if (modelName == "Krosso") {
    const bool busy = Plays(190) || Plays(101) || Plays(189) || Plays(187) || Plays(188) || Plays(211);
    if (attackInput0 > 0.1f && attackInput1 > 0.1f && !busy && !IsJumpStarting() && !IsJumping() && onLadder == 0 &&
        ladderTopExit == 0 && ladderFromTop == 0 && ledgeHang == 0 && ledgeClimbUp == 0 && ledgeCatch == 0 &&
        !firstPerson && chargeLevel > 0.0f) {
      RemoveImpactEffects();
      // Zeroed so that ChooseAttackByType, later in the same tick, does not read the two triggers
      // as ordinary attacks.
      attackInput0 = attackInput1 = 0.0f;
      chargeAttackRequest = 1;
      runKickRequest = jumpKickRequest = 0;
      attackRequest0 = attackRequest1 = false;
      chargeLevel -= 1.0f;
      PlayEvent(62);
    }
  } else if (modelName == "Vek") {
    // The early return keeps the gun from being swapped during an attack. Between attacks the held
    // time, capped at 3 seconds, falls back to 0 only once both triggers are below 0.1.
    if (IsAttacking()) {
      fireHeldTime = std::min(fireHeldTime + tick, 3.0f);
      return;
    }
    if (attackInput0 < 0.1f && attackInput1 < 0.1f) fireHeldTime = 0.0f;
    SwapEmptyGun();
  } else if (modelName == "Yssel") {
    UpdateYsselControls(facing);
  } else if (modelName == "PlumgartRat") {
    cameraInputX = 0.0f;
    if (ratRide != nullptr) {
      ratRide->Start();
      if (ratRide->active) {
        ratRide->Update(move, facing);
        runTime = lastRunTime = 0.0f;
      }
    }
    if (model) {
      if (ni::NiAVObject* reins = FindObjectByName(model.Get(), "raeigns")) {
        reins->flags = static_cast<std::uint16_t>(reins->flags | ni::NiAVObject::kAppCulled);
      }
    }
  }
}

// Turns the player and replaces move with a velocity. On the early return both stay untouched, and
// the caller takes move as it came in.
void Player::ComputeGroundMove(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  const float tick = TickLength;
  if (Frozen || firstPerson || health <= 0.0f || !controllable) return;
  CharacterDef& def = *characterDef;
  def.rotSpeed = 16.0f;
  // Type 2 turns at a sixth of the normal rate while attacking.
  const float rate = characterType == 2 && IsAttacking() ? 2.6666667f : 16.0f;
  const bool onSlide = body != nullptr && (body->contactFlags & phys::kCharSpecial) != 0;
  // On a slide, steering still works for the first quarter second and then locks until the contact
  // ends. Ladders and ledges are exempt and reset the timer.
  if (onLadder != 0 || ledgeHang != 0 || !onSlide || slideTimer < 0.25f) move = move + TurnTowardsInput(tick * rate, facing);
  if (onLadder != 0 || ledgeHang != 0 || !onSlide) {
    slideTimer = 0.0f;
  } else {
    slideTimer = std::min(slideTimer + tick, 0.25f);
  }
  if (body != nullptr && body->grounded) {
    airTime = 0.0f;
  } else {
    airTime = std::min(airTime + tick, 1.0f);
  }
  // Stick deflection, capped because a full diagonal has length 1.41.
  const float m = std::min(1.0f, std::sqrt(move.Dot(move)));
  ni::NiPoint3 direction = move;
  ni::NiPoint3::Normalize(direction);
  float speed;
  if (m <= controlMap.walkThreshold) {
    speed = def.sneakSpeed;
  } else if (m < controlMap.fullThreshold) {
    speed = (def.runSpeed - def.sneakSpeed) * m;
  } else {
    speed = def.runSpeed;
  }
  // Compares with the current rotation, not the newly turned facing: moving more than 120 degrees
  // away from it forces walk speed, whatever the deflection.
  if (rotation.GetColumn(0).Dot(direction) < -0.5f) speed = def.walkSpeed;
  move = direction * speed;
}

// Turns facing toward the stick direction as seen from the camera, by a limited angle, and returns
// the new forward axis times the deflection. Returns zero without a camera or input, or while
// turning on the spot.
ni::NiPoint3 Player::TurnTowardsInput(float step, ni::NiMatrix3& facing) {
  Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
  ni::NiCamera* view = camera != nullptr ? camera->GetNiCamera() : nullptr;
  if (view == nullptr) return {};
  const ni::NiPoint3 viewAxis = Flat(view->world.rotation.GetColumn(0));
  const ni::NiPoint3 sideAxis = Flat(view->world.rotation.GetColumn(2));
  ni::NiPoint3 wanted = viewAxis * moveInput.y + sideAxis * moveInput.x;
  moveDirection = wanted;
  const float d = ni::NiPoint3::Normalize(wanted);

  const ni::NiPoint3 forward = Flat(facing.GetColumn(0));
  const ni::NiPoint3 side = Flat(facing.GetColumn(2));
  float q = 0.0f;
  if (d > 0.0f) {
    const float c = std::clamp(forward.x * wanted.x + forward.z * wanted.z, -1.0f, 1.0f);
    q = static_cast<float>(std::acos(c));
    // The side axis gives the turn its sign. A direction exactly behind has no side component and
    // takes the negative way round.
    if (!(side.x * wanted.x + side.z * wanted.z > 0.0f)) q = -q;
  }
  // At 60 ticks a second and rate 16, step is 0.267 and the limit 0.4 rad. Locked on, the limit is
  // 180 rad, far beyond pi, so the turn completes at once.
  const float limit = lockedOn != 0 ? 1.5f * 120.0f : 1.5f * step;
  const float r = limit == 0.0f ? 0.0f : std::clamp(q, -limit, limit);
  ni::NiMatrix3 turn;
  turn.m[0][0] = std::cos(r);
  turn.m[0][2] = -std::sin(r);
  turn.m[2][0] = std::sin(r);
  turn.m[2][2] = std::cos(r);
  facing = facing * turn;
  // A wanted turn of 0.45 rad or more turns on the spot first.
  if (lockedOn != 0 || std::fabs(q) < 0.45f) {
    if (moveInput.x != 0.0f || moveInput.y != 0.0f) return facing.GetColumn(0) * d;
    return {};
  }
  return {};
}

}  // namespace zov::game
