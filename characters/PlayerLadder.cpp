// Ladders (find, snap on, climb, leave) and the choice of the locomotion animation.
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

void Player::UpdateLadder(ni::NiPoint3& velocity, ni::NiMatrix3& facing) {
  climbVelocity = 0.0f;
  ladderSearchTimer += TickLength;
  if (!(health > 0.0f) || ledgeHang != 0 || ladderSearchTimer < 1.0f) return;
  if (IsPlayingAny(kNoClimbAnimations)) return;
  ladderSearchTimer = 1.0f;
  const int kind = WeaponKind();
  float radius = 3.0f;
  if (kind == 1 || kind == 2) radius = 4.0f;
  if (kind == 3) radius = 5.0f;
  if (kind == 4) radius = 4.25f;
  if (ladderTopExit != 0) {
    facing = rotation;
    velocity = {};
    onLadder = 1;
    return;
  }
  if (ladderFromTop != 0) {
    facing = rotation;
    velocity = {};
    if (finished && Plays(247)) ladderFromTop = 0;
    onLadder = 1;
    return;
  }
  if (Level == nullptr) return;
  const CharacterDef& def = *characterDef;
  const float climb = def.ladderClimbSpeed;
  const ni::NiMatrix3 incoming = facing;
  // Only a ladder that keeps the player moves it, and that ends the search.
  const ni::NiPoint3 foot = GetTranslate();
  for (const std::shared_ptr<Stage>& stage : Level->Stages) {
    if (!stage) continue;
    for (const Ladder& ladder : stage->Ladders) {
      facing = incoming;
      const float span = ladder.Extra[1] - (boundCenter + 2.7f);
      if (!ladder.Valid || span < 0.0f) continue;
      if (foot.y < ladder.Position.y - 0.4f || foot.y > ladder.Position.y + boundCenter + 2.7f + span) continue;
      // Out of reach: skipped before its facing is worked out (the facing is restored anyway).
      const float dx = foot.x - ladder.Position.x;
      const float dz = foot.z - ladder.Position.z;
      if (!(dx * dx + dz * dz < radius * radius)) continue;
      const float top = ladder.Position.y + span;
      const float c = std::cos(ladder.Heading);
      const float s = std::sin(ladder.Heading);
      ni::NiMatrix3 ladderFacing;
      ladderFacing.m[0][0] = c;
      ladderFacing.m[0][2] = -s;
      ladderFacing.m[2][0] = s;
      ladderFacing.m[2][2] = c;
      facing = ladderFacing;
      const ni::NiPoint3 axis{c, 0.0f, s};
      const ni::NiPoint3 t{ladder.Position.x - c * def.boundDepth, ladder.Position.y, ladder.Position.z - s * def.boundDepth};
      ni::NiPoint3 d = moveDirection;
      const float length = std::sqrt(d.Dot(d));
      d = length > 1e-6f ? d * (1.0f / length) : ni::NiPoint3{};
      const float dot = std::sqrt(d.Dot(d)) < 0.1f ? 0.0f : d.Dot(axis);

      if (jumpRequest && onLadder != 0) {  // jump off
        velocity = {};
        if (body) body->velocity = {5.0f * c, 2.0f, 5.0f * s};
        onLadder = 0;
        jumpRequest = false;
        climbingUp = climbingDown = 0;
        facing.m[0][0] = -c;
        facing.m[0][2] = s;
        facing.m[2][0] = -s;
        facing.m[2][2] = -c;
        ladderSearchTimer = 0.0f;
        continue;
      }
      if (dot > 0.75f || climbingUp != 0) {  // climb up
        if (onLadder == 0 && foot.y > top) continue;
        bool hold = false;
        if (climbingUp == 0) {
          if (climbingDown != 0) {
            velocity = {};
            hold = true;
          } else {
            climbingUp = 1;
          }
        }
        if (!hold) {
          climbVelocity = climb;
          const float newY = foot.y + climb;
          if (onLadder != 0 && newY >= top) {
            facing = rotation;
            ni::NiPoint3 at{t.x, top, t.z};
            if (characterType == 1) at = at - rotation.GetColumn(0) * 0.75f;
            SetTranslate(at);
            ladderTopExit = 1;
          } else {
            SetTranslate({t.x, newY, t.z});
          }
          onLadder = 1;
          velocity = {};
        }
      } else if (dot < -0.75f || climbingDown != 0) {  // climb down
        if (onLadder != 0) {
          if (climbingDown == 0) {
            climbingDown = 1;
            climbingUp = 0;
          }
          climbVelocity = -climb;
          const float newY = foot.y - climb;
          if (newY > ladder.Position.y) {
            SetTranslate({t.x, newY, t.z});
          } else {
            onLadder = 0;
            ladderSearchTimer = 0.0f;
          }
          velocity = {};
        } else {
          if (!Has(247)) continue;
          climbingUp = climbingDown = 0;
          if (!(foot.y >= top - 1.0f)) continue;
          SetTranslate({t.x, top, t.z});
          onLadder = 1;
          ladderFromTop = 1;
          velocity = {};
        }
      } else {  // hold
        if (onLadder == 0) continue;
        velocity = {};
        SetTranslate({t.x, foot.y, t.z});
      }
      if (onLadder != 0) return;
    }
  }
  // No ladder kept the player: a ladder passed over must not leave its facing behind.
  facing = incoming;
  onLadder = 0;
}

bool Player::IsJumpingAboveStart() {
  if (IsJumpStarting()) return true;
  if (GetTranslate().y >= lastGroundHeight) return IsJumping();
  return false;
}

bool Player::MayChatter() const { return lipSync.state == 1 && controllable && controllableTime > 20.0f && cannon == nullptr; }

void Player::FireChatterEvent() {
  const IngameEventContext context = MakeIngameEventContext();
  characterDef->ingameEvents.FireEvent(7, {}, context);
}

void Player::ChooseLocomotionAnimation(bool& mayChoose, float speed, float side, float forward, float sneakHalf,
                                       float sneakWalkMid, float walkRunMid, float dt) {
  if (!mayChoose) return;
  const CharacterDef& def = *characterDef;
  const int kind = WeaponKind();
  if (speed <= sneakHalf) {  // standing
    ni::NiPoint3 h{lastVelocity.x, 0.0f, lastVelocity.z};
    ni::NiPoint3::Normalize(h);
    if (lastRunTime > 1.5f && rotation.GetColumn(0).Dot(h) > 0.75f) {
      if (!Plays(106) && Has(106)) {
        BeginRootMotion();
        Play(106, true, true);
      }
      mayChoose = false;
      return;
    }
    idleTime += dt;
    if (!interruptible || Plays(27) || Plays(33) || Plays(30) || Plays(28)) return;
    for (int landing : {29, 35, 32, 120, 126, 123, 154, 160, 157}) {
      if (Plays(landing) && !finished) return;
    }
    if (kind < 0 || kind == 0 || kind == 3) {
      if (IsAttacking()) {
        Play(Has(98) ? 98 : 0);
      } else if (Has(98) && attackTimer < 5.0f) {
        Play(98);
      } else {
        if (!IsIdle()) {
          idleTime = 0.0f;
        } else if (!finished && currentSequence != nullptr) {
          mayChoose = false;
          return;
        }
        const float e = idleTime;
        const int whole = static_cast<int>(e);
        if (e >= 30.0f && whole % 30 == 0 && def.fidgetCount > 0) {
          const int i = Random() % def.fidgetCount;
          if (!Plays(i + 9)) Play(i + 9, false, true);
          idleTime = 0.0f;
          if (MayChatter()) FireChatterEvent();
        } else if (e >= 12.0f && (whole % 12 == 0 || def.fidgetCount == 0)) {
          const int g = def.idleCount > 0 ? Random() % def.idleCount : 0;
          if (!Plays(g)) Play(g, false, true);
          if (characterType != 1 && MayChatter()) FireChatterEvent();
        } else if (e >= 30.0f) {
          idleTime = 0.0f;
          if (MayChatter()) FireChatterEvent();
        } else if (!Plays(0)) {
          Play(0, false, true);
        }
      }
    } else {
      if (idleTime > 25.0f && MayChatter()) {
        idleTime = 0.0f;
        FireChatterEvent();
      }
      if (kind == 1) {
        Play(224);
      } else if (ni::NiSequence* idle = FindSequence("shotgun_idle")) {
        PlayAnimation(idle, false, true, false, 0.0f);  // from its start
      }
    }
    mayChoose = false;
    return;
  }
  // Moving.
  // Kind 0 (the hammer) moves as with a gun while its attack overlay runs.
  auto variant = [&](int a, int b, int c, int d, int e) {
    if (kind < 0) return a;
    if (kind == 0) return IsFiringWeapon() && !overlayFinished ? d : a;
    if (kind == 1) return d;
    if (kind == 2 || kind == 4) return b;
    if (kind == 3) return c;
    return e;
  };
  if (side > 0.3f) {
    if (characterType == 1) {
      Play(variant(15, 116, 150, 137, 15));
    } else if (characterType == 2 || characterType == 3) {
      CrossFadeAnimation(animationTable[21], animationTable[23], side);
    } else {
      Play(23);
    }
  } else if (side < -0.3f) {
    if (characterType == 1) {
      Play(variant(14, 115, 149, 136, 14));
    } else if (characterType == 2 || characterType == 3) {
      CrossFadeAnimation(animationTable[22], animationTable[21], side + 1.0f);
    } else {
      Play(22);
    }
  } else if (forward > 0.0f) {
    const float s = def.sneakSpeed + 0.3f * (def.walkSpeed - def.sneakSpeed) > speed ? 0.0f : speed;
    // A definition without a run speed gives no run share rather than a division by 0.
    const float w = def.runSpeed > 0.0f ? s / def.runSpeed : 0.0f;
    if (characterType == 1) {
      int walk = 13;
      int run = 21;
      if (kind == 2 || kind == 4) {
        walk = 113;
        run = 114;
      } else if (kind == 3) {
        walk = 147;
        run = 148;
      }
      if (Plays(157) || Plays(123) || Plays(32)) ReportNotPorted("Player: the left-foot re-time after a landing (0x000364C0)");
      CrossFadeAnimation(animationTable[walk], animationTable[run], w);
    } else if (characterType == 2 || characterType == 3) {
      CrossFadeAnimation(animationTable[13], animationTable[21], w);
    } else if (characterType == 4 || speed > walkRunMid) {
      Play(21);
    } else if (speed <= sneakWalkMid) {
      Play(17);
    } else {
      Play(13);
    }
  } else {
    Play(characterType == 1 ? variant(16, 117, 151, 138, 138) : 16);
  }
  mayChoose = false;
}

}  // namespace zov::game
