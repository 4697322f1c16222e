// The agent's fighting (mode Attack) and what runs before the modes: the Player's scripted
// control, the think/pause cycle, the command-driven boss kinds, the casters' warps and
// resurrections, and direct walking. Also the aim of shots.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/Random.h"
#include "characters/Player.h"
#include "npcs/AiAgent.h"
#include "npcs/GenericNpc.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Used for sight lines, ranges and aim alike, so they agree on one point of the body. Without a
// characterDef the plain translate is used.
ni::NiPoint3 RaisedByBoundCenter(Character& c) {
  ni::NiPoint3 p = c.GetTranslate();
  p.y += c.characterDef != nullptr ? c.characterDef->boundCenter : 0.0f;
  return p;
}

// Expects r in 0..32767 and gives 0 to 1, both ends included.
float Unit(int r) { return static_cast<float>(r) / 32767.0f; }

bool IsDoneOrNone(const AiCommand& c) { return c.kind == AiCommandKind::Done || c.kind == AiCommandKind::None; }

// The owner kinds the game singles out (set by the NPC's Init from its Def's name).
constexpr std::uint32_t kPyrrikType = 12;
constexpr std::uint32_t kDestructorType = 14;

}  // namespace

// The order of the branches matters. The Player, type 14 and type 12 end the tick here, fragile
// NPCs only while paused; a caster may fall through to direct walking, and any NPC left over
// returns true so that its mode logic runs.
bool AiAgent::PreUpdate() {
  if (playerOwner != nullptr) {
    // Scripts drive the Player through list 1 only; agents leave a driven or grabbed Player be.
    level->PlayerHidden = playerOwner->GetGrabber() != nullptr;
    lists[0].loop = false;
    if (IsDoneOrNone(current)) TakeNext(lists[0]);
    // The current command is a copy, so a freeze is read again from the list each tick to pick up
    // a change made there.
    if (current.kind == AiCommandKind::PlayerFreeze) current = lists[0].Current();
    // Only Done gives the Player back. A None command still clears the requests and hides the
    // Player, which makes UpdateAttack hold its fire.
    if (current.kind != AiCommandKind::Done) {
      ResetRequests();
      Process();
      level->PlayerHidden = true;
    }
    return false;
  }
  if (npcOwner == nullptr) return true;
  GenericNpc& npc = *npcOwner;
  const GenericNPCDef& def = npc.NpcDef();

  // A cycle of activity and pause. With attackTime 3 and reloadTime 2 the mode logic runs for
  // about three seconds, then unalerted stays set for about two, after which both clocks restart
  // from zero and the logic resumes in that same tick.
  if (def.fragile) {
    ResetRequests();
    thinkTime += elapsed;
    if (thinkTime >= profile.attackTime) {
      pauseTime += elapsed;
      npc.unalerted = true;
      if (pauseTime >= profile.reloadTime) {
        npc.unalerted = false;
        thinkTime = pauseTime = 0.0f;
      }
    }
    return !npc.unalerted;
  }

  if (npc.characterType == kDestructorType) {
    ResetRequests();
    AiCommandList& list = List(static_cast<int>(mode));
    if (IsDoneOrNone(current)) TakeNext(list);
    if (!IsDoneOrNone(current)) {
      Process();
    } else if (mode == AiMode::Attack && level->Player != nullptr) {
      TurnTowardCharacter(*level->Player);
    }
    // A command that ended in Process is replaced at once, so AimAt already sees its successor.
    if (IsDoneOrNone(current)) TakeNext(list);
    return false;
  }

  // This kind takes no commands here and only turns to the Player.
  if (npc.characterType == kPyrrikType) {
    if ((mode == AiMode::Engage || mode == AiMode::Attack) && level->Player != nullptr) {
      TurnTowardCharacter(*level->Player);
    }
    return false;
  }

  if (def.caster) {
    // The total starts over at each trigger, even when a warp is already pending or no waypoint is
    // found.
    if (damageTaken > 10.0f) {
      damageTaken = 0.0f;
      // Gesture A goes with the warp; a caster's melee attack asks for gesture B in UpdateAttack,
      // which keeps the two apart.
      npc.gestureRequestA = true;
      if (!npc.steering.warpPending) {
        const std::int32_t n = profile.warpPointCount;
        std::int32_t a = n > 0 ? Random() % n : 0;
        // Avoids warping to the same point twice running by stepping to a neighbour: with 3
        // points, drawing 0 after 0 gives 1, and drawing 2 after 2 gives 1. With a single point
        // the clamps below bring the index back to 0, so that point is reused.
        if (a == lastWarpIndex) a = a > 0 ? a - 1 : 1;
        if (a > n - 1) a = n - 1;
        if (a < 0) a = 0;
        char name[128];
        // Waypoints are tied to the NPC by name: an instance called boss with index 2 looks for
        // boss_w2. The first stage that has it wins.
        std::snprintf(name, sizeof name, "%s_w%d", npc.InstanceName ? npc.InstanceName->c_str() : "<noname>",
                      static_cast<int>(a));
        const Waypoint* found = nullptr;
        for (const std::shared_ptr<Stage>& stage : level->Stages) {
          if (stage && (found = stage->FindWaypoint(name)) != nullptr) break;
        }
        if (found != nullptr) {
          lastWarpIndex = a;
          npc.steering.warpDestination = found->Position;
          float dx = found->Position.x - eye.x;
          float dz = found->Position.z - eye.z;
          const float h = std::sqrt(dx * dx + dz * dz);
          if (h > 1e-6f) {
            dx /= h;
            dz /= h;
          } else {
            dx = 1.0f;  // a waypoint straight above or below: face +x
            dz = 0.0f;
          }
          ni::NiMatrix3 facing;
          // The columns are the horizontal direction of the warp, straight up, and their cross
          // product, so the NPC arrives upright and facing the way it travelled.
          facing.m[0][0] = dx, facing.m[0][1] = 0.0f, facing.m[0][2] = -dz;
          facing.m[1][0] = 0.0f, facing.m[1][1] = 1.0f, facing.m[1][2] = 0.0f;
          facing.m[2][0] = dz, facing.m[2][1] = 0.0f, facing.m[2][2] = dx;
          npc.steering.warpFacing = facing;
          // Raised only after destination and facing are written. From then on each tick repeats
          // the gesture and ends below until the flag is cleared elsewhere.
          npc.steering.warpPending = true;
          return false;
        }
        npc.steering.warpPending = false;
      }
    }
    if (npc.steering.warpPending) {
      npc.gestureRequestA = true;
      return false;
    }
    if (summonTimer <= 0.0f) {
      // Restarted before the search, so an attempt that raises nobody also waits a full interval.
      summonTimer = profile.summonInterval;
      Def* spell = level->Defs != nullptr ? level->Defs->Find("spell_summon") : nullptr;
      int raised = 0;
      for (std::size_t i = 0; i < level->AiAgents.size() && raised < 3; ++i) {
        GenericNpc* dead = level->AiAgents[i] != nullptr ? level->AiAgents[i]->npcOwner : nullptr;
        if (dead == nullptr || !(dead->health <= 0.0f) || !dead->NpcDef().resurrectable) continue;
        ni::NiPoint3 p = dead->GetTranslate();
        // The sight ray and the effect use a point one unit above the body's origin.
        p.y += 1.0f;
        if (!CanSee(p)) continue;
        dead->Resurrect();
        npc.castRequest = true;
        if (spell != nullptr) spell->SpawnEffect(*level, p, p);
        ++raised;
      }
      if (npc.castRequest) {
        const ni::NiPoint3 own = npc.GetTranslate();
        if (spell != nullptr) spell->SpawnEffect(*level, own, own);
        return false;
      }
    }
    summonTimer -= elapsed;
  }

  if (profile.directWalk == 0) return true;

  // Direct walking: list 1 drives the NPC in every mode.
  if (IsDoneOrNone(current)) TakeNext(lists[0]);
  // A warp is complete within the tick; the NPC then stands still because only Walking sets
  // forward input.
  if (current.kind == AiCommandKind::Warp) {
    npc.SetTranslate(current.point);
    current.kind = AiCommandKind::Done;
  } else if (current.kind == AiCommandKind::Goto) {
    ni::NiPoint3 d = current.point - eye;
    // At the point already: keep the rotation rather than build one from no direction.
    if (ni::NiPoint3::Normalize(d) > 0.0f) {
      // Heading along +x, d = (1, 0, 0) gives n = (0, 0, -1), so the columns become +x, +y and +z.
      // The rotation is built once per Goto and not corrected while walking.
      const ni::NiPoint3 n = d.y <= 0.9f ? ni::NiPoint3{d.z, 0.0f, -d.x} : ni::NiPoint3{-d.y, d.x, 0.0f};
      ni::NiMatrix3 r;
      r.SetColumn(0, d);
      r.SetColumn(1, d.Cross(n));
      r.SetColumn(2, -n);
      npc.SetRotate(r);
    }
    current.kind = AiCommandKind::Walking;
  }
  npc.moveInput.y = current.kind == AiCommandKind::Walking ? 1.0f : 0.0f;
  const ni::NiPoint3 off = RaisedByBoundCenter(npc) - current.point;
  // Squared distance: the point counts as reached within 2 units.
  if (off.Dot(off) <= 4.0f) current.kind = AiCommandKind::Done;
  return false;
}

// Each stage may end the tick: confirm or replace the target, dodge, close in, turn, and only then
// attack. Requests are cleared first, so an early return leaves the owner without orders except
// those already written.
void AiAgent::UpdateAttack() {
  ResetRequests();
  thinking = false;
  ClearNoises();
  if (playerOwner != nullptr) return;

  if (IsDoneOrNone(current)) TakeNext(lists[2]);
  if (current.kind == AiCommandKind::Guard) Process();

  bool seen = true;
  Character* target = Target();
  if (target != nullptr && !CanSee(RaisedByBoundCenter(*target))) {
    seen = false;
    // A guard gives up a target it cannot see, while others walk to where they last saw it.
    if (guard) {
      SetTarget(nullptr);
      target = nullptr;
    } else {
      MoveTo(lastTargetPosition);
    }
  }
  if (target != nullptr && !(target->health > 0.0f)) {
    SetTarget(nullptr);
    target = nullptr;
  }
  // FindTarget's result is only tested; the target itself is read back through Target().
  if ((target == nullptr || !seen) && FindTarget() != nullptr) {
    seen = true;
    target = Target();
  }
  if (target == nullptr || !seen) {
    // Refilled on each tick with a visible target, so the agent searches for loseTargetTime
    // seconds after losing sight before it calms down.
    if (loseTargetTimer > 0.0f) {
      loseTargetTimer -= elapsed;
      Process();
    } else {
      Calm();
    }
    return;
  }

  loseTargetTimer = profile.loseTargetTime;
  if (guard && Process()) return;
  lastTargetPosition = target->GetTranslate();

  if (profile.dodges != 0 && !guard) {
    thinking = true;
    strafeDecisionTimer -= elapsed;
    // A dodge may start only in the middle of a reload: with reloadTime 5, while the timer is
    // between 1 and 4.
    if (strafeDecisionTimer <= 0.0f && strafeTime <= 0.0f && 0.2f * profile.reloadTime <= reloadTimer &&
        reloadTimer <= 0.8f * profile.reloadTime) {
      if (Unit(Random()) < 0.75f) {
        strafeTime = (Unit(Random()) + 1.0f) * 1.5f;
        ni::NiPoint3 dir = eye - lastTargetPosition;
        ni::NiPoint3::Normalize(dir);
        float angle = (static_cast<float>(Random()) * 2.0f / 32767.0f - 1.0f) * (std::numbers::pi_v<float> / 2.0f);
        // Pushes the angle 45 degrees outward, so a draw of 30 becomes 75 and -30 becomes -75.
        // Turned from the line between target and agent, the point lies 45 to 135 degrees to
        // either side, at one to two times rangedRange.
        angle += angle < 0.0f ? -std::numbers::pi_v<float> / 4.0f : std::numbers::pi_v<float> / 4.0f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        dir = {dir.x * c - dir.z * s, dir.y, dir.x * s + dir.z * c};
        strafePoint = lastTargetPosition + dir * ((Unit(Random()) + 1.0f) * profile.rangedRange);
      }
      strafeDecisionTimer = Unit(Random()) * 2.5f + 3.0f;
    }
    if (strafeTime > 0.0f) {
      strafeTime -= elapsed;
      if (MoveTo(strafePoint) <= 1.0f) strafeTime = 0.0f;
      // Kept fresh during the dodge, so the 3 to 5.5 seconds count from its end.
      strafeDecisionTimer = Unit(Random()) * 2.5f + 3.0f;
      return;
    }
  }

  if (target->DefRef != nullptr && target->DefRef->IsKind(DefKind::Player) && level->PlayerHidden) return;

  ni::NiPoint3 v = RaisedByBoundCenter(*target) - eye;
  const float l = v.Dot(v);
  if (profile.ranged == 0 && profile.melee == 0) return;
  // With both weapons, distance decides: given a meleeRange of 10, a target at 6 units (l = 36) is
  // struck and one at 30 (l = 900) is shot.
  const bool ranged = profile.ranged != 0 && (profile.melee == 0 || l >= profile.meleeRangeSq);
  const float range = ranged ? profile.rangedRange : profile.meleeRange;
  const float rangeSq = ranged ? profile.rangedRangeSq : profile.meleeRangeSq;

  // Junkbots rush, firing on the move; a second junkbot (":2" in its name) does not.
  bool rush = false;
  if (l < profile.rangedRangeSq && level->JunkbotDef != nullptr && owner->DefRef == level->JunkbotDef &&
      !(owner->InstanceName && owner->InstanceName->find(":2") != std::string::npos)) {
    rush = true;
    // Requests were cleared above, so a reloading junkbot in range stands still.
    if (reloadTimer > 0.0f) return;
  }

  bool moved = false;
  if (l > rangeSq || avoidanceTimer > 0.0f) {
    if (guard) return;
    const float kept = arrivalPrecision;
    // MoveTo then stops at weapon range instead of walking up to the target; the usual precision
    // must be restored for other moves.
    arrivalPrecision = range;
    MoveTo(lastTargetPosition);
    arrivalPrecision = kept;
    moved = true;
    if (!rush) return;
  }

  if (!(l > 0.0f)) return;
  v = v * (1.0f / std::sqrt(l));
  // TurnTowardDirection returns 0 once within about 2.6 degrees, so no attack starts before the
  // owner faces the target.
  if (!(moved && rush) && TurnTowardDirection(v) > 0.01f) return;
  if (reloadTimer > 0.0f) return;

  // Attacks are requested on every tick of the attackTime window. Afterwards the reload starts
  // only when the owner is idle, moving or without a sequence, which lets a running attack
  // animation finish.
  if (attackPhaseTimer < profile.attackTime) {
    if (ranged) {
      // Drawn anew each tick; on a unit vector an offset of 0.1 is nearly 6 degrees.
      aimError.x = (static_cast<float>(Random()) * 2.0f / 32767.0f - 1.0f) * 0.1f;
      aimError.y = (static_cast<float>(Random()) * 2.0f / 32767.0f - 1.0f) * 0.05f;
      aimError.z = (static_cast<float>(Random()) * 2.0f / 32767.0f - 1.0f) * 0.1f;
      v = v + aimError;
      ni::NiPoint3::Normalize(v);
      if (npcOwner != nullptr) npcOwner->RequestShotToward(0, v);
    } else if (npcOwner != nullptr) {
      (npcOwner->NpcDef().caster ? npcOwner->gestureRequestB : npcOwner->gestureRequestA) = true;
    }
  } else if (owner->IsIdle() || owner->IsMoving() || owner->currentSequence == nullptr) {
    attackPhaseTimer = 0.0f;
    reloadTimer = profile.reloadTime;
  }
  attackPhaseTimer += elapsed;
}

void AiAgent::AimAt(const ni::NiPoint3& muzzle, ni::NiMatrix3& out) {
  if (owner == nullptr) return;
  const std::uint32_t type = owner->characterType;
  // While a Look command runs, shots go 5 units above its point instead of at the Player.
  if (type == kDestructorType && current.kind == AiCommandKind::Look) {
    BuildAimMatrix(ni::NiPoint3{current.point.x, current.point.y + 5.0f, current.point.z} - muzzle, out);
  } else if ((type == kDestructorType || type == kPyrrikType) && level != nullptr && level->Player != nullptr) {
    BuildAimMatrix(RaisedByBoundCenter(*level->Player) - muzzle, out);
  }
}

void AiAgent::BuildAimMatrix(const ni::NiPoint3& direction, ni::NiMatrix3& out) {
  ni::NiPoint3 d = direction;
  // No direction: the shot keeps the orientation it had.
  if (ni::NiPoint3::Normalize(d) > 0.0f) {
    // The cross product needs a reference that is not nearly parallel to d, so a steep upward shot
    // uses z instead of y.
    const ni::NiPoint3 ref = d.y <= 0.9f ? ni::NiPoint3{0.0f, 1.0f, 0.0f} : ni::NiPoint3{0.0f, 0.0f, 1.0f};
    const ni::NiPoint3 n = ni::NiPoint3::NormalizedCross(ref, d);
    out.SetColumn(0, d);
    out.SetColumn(1, n.Cross(d));
    out.SetColumn(2, -n);
  }
  if (npcOwner != nullptr) npcOwner->shotRequestedThisTick = true;
}

}  // namespace zov::game
