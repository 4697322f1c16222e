// The player's attacks: the control dispatch, the per-type starts, the attack animation step
// and the hit sweeps.
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/Impact.h"
#include "effects/Weapon.h"
#include "audio/GameSound.h"
#include "world/Camera.h"
#include "world/WeaponDef.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Move numbers read from kickCombos index this table and the next together, so both must keep the
// same length and order. Move 1, for instance, plays animation 170 and spawns "Yssel_HKR".
constexpr int kYsselKicks[] = {169, 170, 171, 172, 179};
constexpr const char* kYsselKickImpacts[] = {"Yssel_HKL", "Yssel_HKR", "Yssel_MKL", "Yssel_MKR", "Yssel_ChargeKick"};
// Paired by position with kYsselPunchImpacts in the same way. Entry 6, animation 180, is handled
// apart: it has its own event and starts root motion.
constexpr int kYsselPunches[] = {177, 178, 175, 176, 173, 174, 180};
constexpr const char* kYsselPunchImpacts[] = {"Yssel_JPL", "Yssel_JPR", "Yssel_SPL", "Yssel_SPR",
                                              "Yssel_UPL", "Yssel_UPR", "Yssel_ChargePunch"};

// IsAttacking searches this table and the next by character type. An animation left out of them
// does not hold back a new attack by itself, which is why the Krosso starts test 190 separately.
constexpr int kYsselAttacks[] = {169, 170, 171, 179, 173, 175, 177, 174, 176, 178, 180, 181, 182, 183};
constexpr int kKrossoAttacks[] = {209, 210, 211, 184, 185, 186, 187, 188, 189};
constexpr int kFiringAnimations[] = {144, 131, 165, 167, 145, 132, 166, 168};
constexpr int kChargeLoops[] = {144, 131, 165, 167};
constexpr int kKickEntries[] = {170, 169, 172, 171, 182, 183, 179, 181};
constexpr int kPunchEntries[] = {174, 173, 176, 175, 178, 177, 180};

// An impact runs in step with its attack: its length over the attack's. An attack without
// a length (a missing animation) leaves the impact at its own pace.
void TimeImpactTo(GameObject* object, float attackLength) {
  // The cast turns a null or non-impact object into null, so callers can pass a spawn result
  // straight in. The negated comparison also catches NaN, and an infinite length would give speed
  // 0. An impact of 0.6 seconds on a 1.2 second attack gets speed 0.5.
  auto* impact = dynamic_cast<Impact*>(object);
  if (impact == nullptr || !(attackLength > 0.0f) || !std::isfinite(attackLength)) return;
  impact->Speed = impact->Duration / attackLength;
}

template <std::size_t N>
bool EntryIsOneOf(const CharacterDef& def, const CharacterAnimation* entry, const int (&indices)[N]) {
  // A null entry is turned away first, so it can't match whatever a lookup gives for an index the
  // character lacks. The match is by pointer, so the entry must come from this same def.
  if (entry == nullptr) return false;
  for (int index : indices) {
    if (def.FindAnimationByIndex(static_cast<std::uint32_t>(index)) == entry) return true;
  }
  return false;
}

}  // namespace

bool Character::IsContactAttackAnimation(const CharacterAnimation* entry) const {
  return EntryIsOneOf(*characterDef, entry, kPunchEntries);
}

bool Player::IsKickAnimation(const CharacterAnimation* entry) const {
  return EntryIsOneOf(*characterDef, entry, kKickEntries);
}

bool Player::IsAttacking() {
  // The start methods use this to refuse an attack while another runs. For types other than 1 to 3
  // it is false, so there it holds nothing back.
  switch (characterType) {
    case 1:
      return IsFiringWeapon();
    case 2:
      return IsPlayingAny(kYsselAttacks);
    case 3:
      return IsPlayingAny(kKrossoAttacks);
    default:
      return false;
  }
}

bool Player::IsFiringAnimation() const { return IsPlayingAny(kFiringAnimations); }
bool Player::IsChargeLoopAnimation() const { return IsPlayingAny(kChargeLoops); }

bool Player::Blocked() const {
  // A single flag is enough to refuse an attack. The two weapon flags are cleared by
  // StepAttackAnimation when the overlay finishes, and that lets attacks start again.
  return weaponPutAwayPending != 0 || weaponTakeOutPending != 0 || onLadder != 0 || ladderTopExit != 0 ||
         ladderFromTop != 0 || ledgeHang != 0 || ledgeClimbUp != 0 || ledgeCatch != 0 || interacting != 0;
}

std::uint32_t Player::PlayEventAtFoot(int kind) {
  // The event gets the address of a local copy, which is valid only during the call.
  const ni::NiPoint3 foot = GetTranslate();
  return PlayEvent(kind, &foot);
}

float Player::AnimationLength(int index) const {
  // A missing animation counts as 0 seconds, so an end time built from it is simply the current
  // clock, and TimeImpactTo leaves the impact alone.
  return Has(index) ? GetSequenceDuration(animationTable[index]) : 0.0f;
}

// ---- Dispatch ----

void Player::ChooseAttackByType(int control, float value, ni::NiMatrix3& facing) {
  // Control 0 is the first attack control and 1 the second. Types 1 to 3 do their own checks for
  // blocking and release. The facing matrix is used only by Vek's second control, which may
  // rewrite it.
  switch (characterType) {
    case 3:
      control == 0 ? StartKrossoPunch(value) : StartKrossoSpin(value);
      return;
    case 2:
      control == 0 ? StartYsselKick(value) : StartYsselPunch(value);
      return;
    case 1:
      if (control == 1) {
        UseVekSecondControl(value, facing);
      } else if (value < 0.1f) {
        attackHeld0 = 0;
      } else if (currentWeapon != nullptr && !Blocked() && !IsAttacking()) {
        // Held down, Vek's first control starts a new attack whenever the last has ended.
        StartWeaponAttack(1);
        attackTimer = 0.0f;
        attackHeld0 = 1;
        attackEndTime0 = clock + 0.5f;
      }
      return;
    default:
      break;
  }
  if (Blocked()) return;
  // A reference, so that the writes below reach the member that belongs to this control.
  std::uint8_t& held = control == 0 ? attackHeld0 : attackHeld1;
  if (value <= 0.1f) {
    held = 0;
    return;
  }
  // The held flag is not consulted here, so a control kept down raises the request again on each
  // call.
  if (!IsAttacking()) {
    (control == 0 ? attackRequest0 : attackRequest1) = true;
    if (control == 0) {
      attackTimer = 0.0f;
      ReportNotPorted("Player: the attack start time (+0xB68)");
    }
  }
  held = 1;
}

// ---- Krosso ----

void Player::StartKrossoPunch(float value) {
  // Below 0.1 the control counts as released, which makes the next press possible. This comes
  // before the guards so that a release is noted even while the player is blocked or attacking.
  if (value < 0.1f) {
    attackHeld0 = 0;
    return;
  }
  // 190 follows the end of the flame spin and is not in kKrossoAttacks, so IsAttacking would let a
  // punch cut into it.
  if (Plays(101) || Blocked() || IsAttacking() || Plays(190)) return;
  if (body && (body->contactFlags & phys::kCharClimbable) != 0) return;
  if (IsJumpStarting()) {
    // The slam from the air needs no new press, only the window of the jump start.
    const float local = clock - animationStart;
    // With a jump started at 10.0, the slam is accepted after 10.25 and before 10.6. The request
    // makes StepAttackAnimation play 209 and then 210; the end time covers 209 alone.
    if (local > 0.25f && local < 0.6f) {
      RemoveImpactEffects();
      slamRequest = 1;
      attackEndTime0 = clock + AnimationLength(209);
      PlayEvent(68);
      attackTimer = 0.0f;
      attackHeld0 = 1;
    }
    return;
  }
  // Unlike the slam, the ground punch needs a fresh press: the held flag set below blocks it until
  // the control is released.
  if (IsJumping() || attackHeld0 != 0) return;
  RemoveImpactEffects();
  PlayEvent(61);
  attackRequest0 = true;
  attackEndTime0 = clock + AnimationLength(184);
  attackTimer = 0.0f;
  attackHeld0 = 1;
}

GameObject* Player::SpawnFollowingImpact(const char* name, float length, bool air) {
  if (Level == nullptr || Level->Defs == nullptr) return nullptr;
  Def* def = Level->Defs->Find(name);
  if (def == nullptr) return nullptr;
  if (!def->IsKind(DefKind::Impact)) {
    ReportNotPorted("Krosso vf118: Krosso_Spin is not an ImpactDef");
    return nullptr;
  }
  // The impact is spawned at the player and then stuck to the player's node so that it moves
  // along. The air variant gets a fixed offset of 5.7 up after that, replacing its position. The
  // result is null if the level, the library or the def is missing, or the def is of another kind.
  GameObject* object = def->SpawnFacing(*Level, &inventory, GetTranslate(), rotation.GetColumn(0), "SPIN!!!");
  if (auto* impact = dynamic_cast<Impact*>(object)) {
    StickImpact(*impact, Node.Get());
    impact->SetScale(1.0f);
    if (air) impact->SetTranslate({0.0f, 5.7f, 0.0f});
  }
  TimeImpactTo(object, length);
  return object;
}

void Player::StartKrossoSpin(float value) {
  if (value < 0.1f) {
    attackHeld1 = 0;
    return;
  }
  // A punch already requested wins, because StepAttackAnimation looks at attackRequest0 first and
  // the spin's impact would then run beside the wrong animation.
  if (Plays(101) || Blocked() || IsAttacking() || Plays(190) || attackRequest0) return;
  if (body && (body->contactFlags & phys::kCharClimbable) != 0) return;
  if (attackHeld1 != 0) return;
  RemoveImpactEffects();
  attackRequest1 = true;
  // The same jump test is made again in StepAttackAnimation to choose between 185 and 186. The two
  // must agree, or the impact's pace would be taken from the wrong animation.
  const bool air = IsJumpStarting() || IsJumping();
  const float length = AnimationLength(air ? 186 : 185);
  attackEndTime1 = clock + length;
  PlayEvent(66);
  SpawnFollowingImpact(air ? "Krosso_SpinAir" : "Krosso_Spin", length, air);
  attackTimer = 0.0f;
  attackHeld1 = 1;
}

// ---- Yssel ----

void Player::SpawnYsselImpact(const char* name, float length, const char* instanceName) {
  if (Level == nullptr || Level->Defs == nullptr) return;
  Def* def = Level->Defs->Find(name);
  if (def == nullptr) return;
  // Unlike SpawnFollowingImpact, this does not stick the impact to the player's node.
  TimeImpactTo(def->Spawn(*Level, &inventory, GetTranslate(), rotation, instanceName), length);
}

void Player::StartYsselKick(float value) {
  if (value < 0.1f) {
    attackHeld0 = 0;
    return;
  }
  if (Plays(101) || Blocked() || IsAttacking() || IsLanding()) return;
  if (body && (body->contactFlags & phys::kCharClimbable) != 0) return;
  if (attackHeld0 != 0) return;
  const bool grounded = body && body->grounded;
  float length = 0.0f;
  const float sinceStart = clock - animationStart;
  // The kick is chosen in this order: a run of more than half a second on the ground, then the
  // time windows of animations 27 and 33, then the ground combo.
  if (runTime > 0.5f && grounded) {
    runKickRequest = 1;
    length = AnimationLength(182);
    PlayEventAtFoot(55);
    SpawnYsselImpact("Yssel_RunKick", length, "KICK");
  } else if ((!grounded && Plays(27) && sinceStart > 0.25f && sinceStart < 0.5f) ||
             (Plays(33) && sinceStart > 0.1f && sinceStart < 0.4f)) {
    jumpKickRequest = 1;
    length = AnimationLength(183);
    PlayEventAtFoot(55);
    SpawnYsselImpact("Yssel_JumpKick", length, "KICK");
  } else if (grounded) {
    attackRequest0 = true;
    // A combo goes on while every blow lands, within a quarter second of the last.
    if (clock < attackEndTime0 + 0.25f) {
      const int previous = kickComboStep;
      kickComboStep = previous + 1;
      // After the fifth step the hits go to 0, so the comparison below (0 against 5) must fail and
      // a new combo begins. This keeps the step from staying at 5.
      if (previous == 4) kickHits = 0;
      // The hits must have reached the new step. Going from step 0 to 1 with one hit continues the
      // row; with none, the step returns to 0 and a new row is drawn.
      if (kickHits < kickComboStep) {
        kickComboStep = 0;
        kickComboRow = static_cast<std::uint8_t>(Random() % 2);
        kickComboCount = 0;
      }
    } else {
      const int r = Random();
      kickComboStep = 0;
      kickHits = 0;
      kickComboRow = static_cast<std::uint8_t>(r % 2);
      kickComboCount = 0;
    }
    kickComboCount += 1;
    // The modulo and the clamp keep both indices inside the table. StepAttackAnimation repeats
    // this lookup to choose the animation, so row and step must stay unchanged until then or the
    // impact and the kick will differ.
    const int m = kickCombos[kickComboRow % 2][std::clamp(kickComboStep, 0, 4)];
    length = AnimationLength(kYsselKicks[m]);
    SpawnYsselImpact(kYsselKickImpacts[m], length, "KICK");
    PlayEventAtFoot(m == 4 ? 56 : 55);
  }
  // An airborne press outside both windows also gets here, with length 0 and no request. It still
  // sets the held flag, so the control must be released before another try.
  attackEndTime0 = clock + length;
  attackTimer = 0.0f;
  attackHeld0 = 1;
}

void Player::StartYsselPunch(float value) {
  if (value < 0.1f) {
    attackHeld1 = 0;
    return;
  }
  if (Plays(101) || Blocked() || IsAttacking()) return;
  if (!(body && body->grounded) || attackRequest1 || attackHeld1 != 0) return;
  attackRequest1 = true;
  // Punches allow half a second where kicks allow a quarter: after one that ends at 20.0, the
  // combo can go on until just before 20.5. The step and hit rules are those of the kick, with
  // four rows to draw from.
  if (attackEndTime1 + 0.5f > clock) {
    const int previous = punchComboStep;
    punchComboStep = previous + 1;
    if (previous == 4) punchHits = 0;
    if (punchHits < punchComboStep) {
      punchComboStep = 0;
      punchComboCount = 0;
      punchComboRow = static_cast<std::uint8_t>(Random() % 4);
    }
  } else {
    punchComboStep = 0;
    punchComboCount = 0;
    punchHits = 0;
    punchComboRow = static_cast<std::uint8_t>(Random() % 4);
  }
  punchComboCount += 1;
  const int f = punchCombos[punchComboRow % 4][std::clamp(punchComboStep, 0, 4)];
  const float length = AnimationLength(kYsselPunches[f]);
  SpawnYsselImpact(kYsselPunchImpacts[f], length, "RHOUSE");
  PlayEventAtFoot(f == 6 ? 58 : 57);
  attackEndTime1 = clock + length;
  attackTimer = 0.0f;
  attackHeld1 = 1;
}

// ---- Vek ----

void Player::UseVekSecondControl(float value, ni::NiMatrix3& facing) {
  if (value < 0.1f) {
    StopAndClearSound(&fireSound);
    StopAndClearSound(&chargeLoopSound);
    fireSound = chargeLoopSound = 0;
    // Releasing during a charge loop turns the player to a target before the shot. The cosine must
    // exceed 0.9, an angle of about 26 degrees, and the new rotation is copied to facing so that
    // the caller works with the same heading.
    if (IsChargeLoopAnimation()) {
      float cosine = 0.0f;
      if (Character* target = FindLockOnTarget(cosine, 0, false); target != nullptr && cosine > 0.9f) {
        aimPoint = target->GetTargetPoint();
        TurnTowardsPoint(aimPoint, 1.0f);
        facing = rotation;
      }
    }
    attackHeld1 = 0;
    return;
  }
  if (currentWeapon == nullptr || Blocked() || IsAttacking()) return;
  auto* weapon = dynamic_cast<Weapon*>(currentWeapon);
  sound::GameSound* sound = Level != nullptr ? Level->GetSound() : nullptr;
  if (IsFiringAnimation()) {
    // The loop waits until the fire sound has ended, and the test on its own handle keeps it from
    // being started again on each call.
    if (weapon != nullptr && sound != nullptr && !IsSoundPlaying(fireSound) && !IsSoundPlaying(chargeLoopSound)) {
      const std::uint32_t loop = weapon->GetWeaponDef().ChargedLoopSound;
      if (loop != 0) chargeLoopSound = sound->PlaySoundOn(loop, Node.Get(), true);
    }
    // Charge builds up only in the four loop animations, by one tick per call: 90 ticks of 1/60
    // second give 1.5. FireWeapon caps it at 2.
    if (IsChargeLoopAnimation()) chargeTime += TickLength;
    return;
  }
  // The old charge is dropped before the new attack starts, or it would add to the power of the
  // next shot.
  chargeTime = 0.0f;
  const bool started = StartWeaponAttack(2);
  attackHeld1 = 1;
  if (started) {
    attackTimer = 0.0f;
    attackEndTime1 = clock + 0.5f;
    if (weapon != nullptr && weapon->kind != 0 && sound != nullptr && weapon->GetWeaponDef().FireSound != 0) {
      fireSound = sound->PlaySoundOn(weapon->GetWeaponDef().FireSound, Node.Get(), false);
    }
  }
}

// ---- Vek's shot ----

ni::NiMatrix3 Player::SpreadShotFrame(const ni::NiPoint3& direction, float heldTime) {
  // The spread grows with the seconds of continuous fire.
  const float t = static_cast<float>(50 - Random() % 100) * heldTime / 1200.0f;
  // Both offsets grow in step with the fire time. A random draw of 0 after 6 seconds gives 50 * 6
  // / 1200 = 0.25 of the direction's length; with no fire time the shot goes exactly along the
  // direction.
  const float u = static_cast<float>(50 - Random() % 100) * heldTime / 1200.0f;
  // This side vector is level and at right angles to the shot, and its cross product with the
  // direction gives the vertical offset. For direction (1, 0, 0) it is (0, 0, -1), and the final
  // frame without spread has the columns x, y and z.
  ni::NiPoint3 side{direction.z, 0.0f, -direction.x};
  ni::NiPoint3::Normalize(side);
  ni::NiPoint3 shot = direction + side.Cross(direction) * t + side * u;
  ni::NiPoint3::Normalize(shot);
  ni::NiPoint3 third{-shot.z, 0.0f, shot.x};
  ni::NiPoint3::Normalize(third);
  // A right-handed frame (the shot, up, the side): a mirror would turn the shot's node and
  // all it carries inside out. The beam is the same from either side of its up axis.
  ni::NiMatrix3 frame;
  frame.SetColumn(0, shot);
  frame.SetColumn(1, third.Cross(shot));
  frame.SetColumn(2, third);
  return frame;
}

void Player::FireWeapon() {
  auto* weapon = dynamic_cast<Weapon*>(currentWeapon);
  if (weapon == nullptr) return;
  // Agents are alerted before the overlay is checked, so this happens even if no shot follows
  // below.
  if (Level != nullptr) Level->AlertAiAgents(GetTranslate(), 1.0f);
  const ni::NiPoint3 forward = rotation.GetColumn(0);
  ni::NiPoint3 muzzle;
  ni::NiPoint3 direction = forward;
  const Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
  if (firstPerson && camera != nullptr) {
    ni::NiPoint3 eye = GetTranslate();
    eye.y += characterDef->fpsHeight;
    const ni::NiPoint3 aim = camera->GetRotation().GetColumn(0);
    // The muzzle sits down and to the side of the eye in camera space, while the ray starts at the
    // eye. The direction is therefore taken from the muzzle to the target point, so that the shot
    // meets the aimed spot.
    muzzle = eye + (camera->GetRotation() * ni::NiPoint3{0.0f, -1.0f, 1.0f}) * 0.5f;
    float reach = 1000.0f;
    const bool hit = ni::NiBsp::RayCast(eye, aim, reach, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes).IsHit();
    // With nothing hit within 1000 units, the shot converges on a point 20 units ahead.
    ni::NiPoint3 target = eye + aim * 20.0f;
    if (hit) {
      target = eye + aim * reach;
      sweepTarget = target;
    }
    const ni::NiPoint3 toAim = aimPoint - eye;
    // The locked point wins unless the ray hit something nearer. With the point 30 away, a wall at
    // 12 takes the shot, but one at 40 does not.
    if (lockedOn != 0 && (!hit || reach >= std::sqrt(toAim.Dot(toAim)))) target = aimPoint;
    direction = target - muzzle;
    // If the target coincides with the muzzle there is no direction to normalize, so the camera's
    // aim stands in.
    if (ni::NiPoint3::Normalize(direction) <= 0.0f) direction = aim;
  } else {
    // The pose is brought up to the current clock first; otherwise the tip would be read from an
    // earlier pose.
    UpdateNodeAt(clock, Node.Get());
    muzzle = weapon->GetTipPosition();
    if (lockedOn != 0) {
      ni::NiPoint3 v = aimPoint - muzzle;
      if (Character* target = lockOnTarget; target != nullptr && target->body) {
        // The aim leads a moving target by the distance over 60, in seconds. At 30 units that is
        // 0.5 seconds, so a target moving at 4 units a second is led by 2 units.
        v = aimPoint + target->body->velocity * (std::sqrt(v.Dot(v)) / 60.0f) - muzzle;
      }
      ni::NiPoint3::Normalize(v);
      // Lock-on changes only the height of the shot; the heading stays the player's own. With a
      // level forward vector, the clamp limits the slope to about 31 degrees up or down.
      direction = {forward.x, std::clamp(v.y, -0.6f, 0.6f), forward.z};
      if (ni::NiPoint3::Normalize(direction) <= 0.0f) direction = forward;
    }
  }
  ni::NiMatrix3 frame = SpreadShotFrame(direction, fireHeldTime);
  const int kind = weapon->kind;
  ni::NiSequence* overlay = overlaySequence;
  // The overlay now playing decides the shot: weapon animations 1 and 3 fire a plain one, 2 and 4
  // a charged one. With any other overlay, or none, nothing is fired.
  if (overlay != nullptr && (overlay == WeaponAnimation(1) || overlay == WeaponAnimation(3))) {
    weapon->Fire(muzzle, frame, 0, 0.0f);
    if (kind == 3) rumble.Add(0.5f, 0.5f, 0.3f, 0);
  } else if (overlay != nullptr && (overlay == WeaponAnimation(2) || overlay == WeaponAnimation(4))) {
    // A charge of 3 seconds counts as 2. The rumble strength below then runs from 0.5 without
    // charge to 1.0 at full power.
    const float power = std::min(2.0f, chargeTime);
    if (!firstPerson) {
      UpdateNodeAt(clock, Node.Get());
      // For kind 4 the weapon tip's own rotation replaces the frame, and with it the spread and
      // lock-on slope worked out above.
      if (kind == 4) frame = weapon->GetTipRotation();
      muzzle = weapon->GetTipPosition();
    }
    weapon->Fire(muzzle, frame, 1, power);
    if (kind == 2 || kind == 3) rumble.Add((power * 0.5f + 1.0f) * 0.5f, (power * 0.5f + 1.0f) * 0.5f, 0.3f, 0);
  }
}

// ---- The attack animation step ----

void Player::StepAttackAnimation(bool& mayChoose, bool healthFell, bool ammoRose) {
  // Requests are read here in a fixed order of priority but not cleared. mayChoose is only ever
  // set to false, when an attack or a turn holds the animation, so the caller must set it
  // beforehand.
  if (characterType == 1) {
    StepVekWeaponAnimation(healthFell, ammoRose);
    return;
  }
  const float tick = TickLength;
  // Clearing the two weapon flags together with the finished overlay is what lifts their part of
  // Blocked.
  auto endOverlay = [&] {
    if (overlayFinished && overlaySequence != nullptr) {
      StopOverlay();
      weaponPutAwayPending = weaponTakeOutPending = 0;
    }
  };
  if (Plays(187)) {
    if (finished) {
      PlayOverlayIndex(188, true);
      // The 5 seconds match the time limit on the loop below, so the flame lasts as long as the
      // spin.
      SpawnFollowingImpact("Krosso_SpinFlame", 5.0f, false);
      spinFlameSound = PlaySoundEvent(63, nullptr, 6, 0, Node.Get());
    }
    return;
  }
  // 188 is started as an overlay, so a test of the base animation alone would miss it.
  if (Plays(188) || (Has(188) && overlaySequence == animationTable[188])) {
    const float d = clock - overlayStart;
    // The window is one tick wide so that the sound changes once: with a tick of 0.02 it covers
    // times above 4.0 up to 4.02.
    if (d > 4.0f && d <= 4.0f + tick) {
      StopSound(&spinFlameSound, false);
      spinFlameSound = PlaySoundEvent(64, nullptr, 2, 0, Node.Get());
    }
    if (d <= 5.0f) {
      attackSweeping = true;
      return;
    }
    StopAndClearSound(&spinFlameSound);
    PlayEvent(65);
    StopOverlay();
    Play(189, true, true);
    // Upward speed is removed as the spin ends, while a fall keeps its speed.
    if (body && body->velocity.y > 0.0f) body->velocity.y = 0.0f;
  } else if (Plays(189) && finished) {
    Play(190, true);
  }
  if (attackRequest0) {
    if (characterType == 2) {
      const int index = kYsselKicks[kickCombos[kickComboRow % 2][std::clamp(kickComboStep, 0, 4)]];
      // The request may still be set on later steps, so the test keeps the animation from starting
      // over each time.
      if (!Plays(index)) Play(index, true, true);
    } else if (characterType == 3) {
      if (!Plays(184)) {
        Play(184, true, true);
        BeginRootMotion();
      }
    } else {
      Play(47, true);
    }
  } else if (attackRequest1) {
    if (characterType == 2) {
      const int index = kYsselPunches[punchCombos[punchComboRow % 4][std::clamp(punchComboStep, 0, 4)]];
      if (!Plays(index)) {
        if (index == 180) BeginRootMotion();
        Play(index, true, true);
      }
    } else if (characterType == 3) {
      if (IsJumpStarting() || IsJumping()) {
        // The air spin runs as an overlay, which leaves the jump playing underneath.
        if (Has(186) && overlaySequence != animationTable[186]) PlayOverlayIndex(186, false);
      } else if (!Plays(185)) {
        Play(185, true, true);
      }
    } else {
      Play(52, true);
    }
  } else if (slamRequest != 0) {
    if (!Plays(209)) {
      Play(209, true, true);
      BeginRootMotion();
    }
  } else if (chargeAttackRequest != 0) {
    // Other types have no charge attack: -1 plays nothing, though the request still takes the
    // choice of animation away below.
    const int index = characterType == 2 ? 181 : characterType == 3 ? 187 : -1;
    if (index >= 0 && !Plays(index)) Play(index, true, true);
  } else if (runKickRequest != 0) {
    BeginRootMotion();
    Play(182, true);
  } else if (jumpKickRequest != 0) {
    Play(183, true);
  } else if (turnInput > 0.2f) {
    Play(26);
  } else if (turnInput < -0.2f) {
    Play(25);
  } else if (Plays(209) && finished) {
    Play(210, true, true);
    // The slam's second stage drives the player down at 50 units a second, whatever the speed was
    // before.
    if (body) body->velocity.y = -50.0f;
  } else if (!IsAttacking() || finished) {
    endOverlay();
    return;
  }
  mayChoose = false;
  endOverlay();
}

void Player::PlayOverlayIndex(int index, bool loop) {
  // An overlay already playing is left alone, so calls repeated each step do not restart it.
  if (!Has(index) || overlaySequence == animationTable[index]) return;
  PlayOverlay(animationTable[index], loop);
}

// ---- Hit sweeps ----

void Player::RunHitSweeps(int mode) {
  const auto flags = static_cast<std::uint32_t>(mode);
  auto tipSweep = [&](float radius) {
    // The node is posed at the current clock before the sweep, so that the sweep follows this
    // moment's limb position.
    if (!tipNodes.empty() && tipNodes.front() != nullptr) UpdateNodeAt(clock, tipNodes.front());
    HitSweep("tip", radius, flags, false);
  };
  auto nodeSweep = [&](const char* name, float radius) {
    if (model) {
      if (ni::NiAVObject* node = FindObjectByName(model.Get(), name)) UpdateNodeAt(clock, node);
    }
    HitSweep(name, radius, flags, false);
  };
  if (characterType == 2) {
    if (Plays(169) || Plays(170) || Plays(171) || Plays(172) || Plays(183)) {
      tipSweep(2.5f);
    } else if (Plays(173) || Plays(174) || Plays(175) || Plays(176) || Plays(177) || Plays(178) || Plays(180) ||
               Plays(179)) {
      tipSweep(3.0f);
    } else if (Plays(181)) {
      nodeSweep("joint14", 8.0f);
    } else if (Plays(182)) {
      nodeSweep("R_ANKLE", 2.5f);
    }
    return;
  }
  if (characterType == 3) {
    if (Plays(210) || Plays(211)) {
      // The slam ignores the caller's mode and passes a fixed 4, with the widest radius of all the
      // sweeps here.
      HitSweep("bottom", 15.0f, 4, false);
    } else if (Plays(184)) {
      HitSweep("center", 4.0f, flags, false);
      if (body && body->grounded) PunchPuff();
    } else if (Plays(185) || Plays(186)) {
      HitSweep("upper", 6.0f, flags, false);
    } else if (Plays(188) || (Has(188) && overlaySequence == animationTable[188])) {
      HitSweep("center", 8.0f, flags, false);
    }
    return;
  }
  // Vek and types without a branch of their own sweep from the tip with radius 3.
  tipSweep(3.0f);
}

bool Player::GetWeaponTip(ni::NiPoint3& tip) {
  auto* weapon = dynamic_cast<Weapon*>(currentWeapon);
  // Without a weapon the tip is left untouched, so callers must check the result before using it.
  if (weapon == nullptr) return false;
  tip = weapon->GetTipPosition();
  return true;
}

}  // namespace zov::game
