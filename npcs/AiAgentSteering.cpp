// How an agent moves: path search over its net with a few expansions a tick, following the
// path node by node, straight steering with avoidance of other agents, and turning.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "npcs/AiAgent.h"
#include "npcs/GenericNpc.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

constexpr int kRayFlags = ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes;

// Returns 0 for no hit as well as for a surface without flags, so callers must check IsHit first.
std::uint32_t HitFlags(const ni::NiBsp::RayHit& hit) {
  if (hit.triangle != nullptr) return hit.triangle->flags;
  return hit.meshHit != nullptr ? hit.meshHit->flags : 0;
}

}  // namespace

void AiAgent::SetNet(AiNet* net) {
  pathFinder.SetNet(net);
  // The cursor points at a record of the search just replaced.
  pathCursor = nullptr;
  // The search is gone with the old net: the next MoveTo plans again, also toward the goal
  // it already had.
  lastGoalKnown = false;
}

float AiAgent::MoveTo(const ni::NiPoint3& goal) {
  if (profile.canMove == 0 || profile.canTurn == 0) return 0.0f;
  if (Net() == nullptr) return SteerToward(goal);
  // The comparison is exact, so a moving target triggers this nearly every tick; Replan keeps the
  // running search as long as the end nodes stay the same.
  if (!lastGoalKnown || !(goal == lastGoal)) {
    avoidanceTimer = 0.0f;
    Replan(goal);
  }
  if (pathCursor == nullptr) {
    bool stopped = false;
    pathCursor = pathFinder.Find(stopped, 10);
    // The search is not finished: the agent gets no steering this tick and the search goes on at
    // the next call.
    if (stopped) return FLT_MAX;
    if (pathCursor != nullptr && pathCursor->Parent != nullptr) {
      // Standing between the first two nodes: walk on to the second.
      const ni::NiPoint3 toNext = pathCursor->Parent->Node->Position - eye;
      const ni::NiPoint3 toFirst = pathCursor->Node->Position - eye;
      // With the eye at x = 5 between nodes at 0 and 10, the two directions are opposed and their
      // product is -25, so the agent does not walk back to the first node.
      if (toNext.Dot(toFirst) < 0.0f) pathCursor = pathCursor->Parent;
    }
  }
  // Parent links lead toward the goal. On the last record, or without a path, the agent heads
  // straight for the adjusted goal.
  const bool hasNext = pathCursor != nullptr && pathCursor->Parent != nullptr;
  const ni::NiPoint3 waypoint = hasNext ? pathCursor->Node->Position : adjustedGoal;
  const float precision = hasNext ? nodePrecision : arrivalPrecision;
  const float d = SteerToward(waypoint);
  // SteerToward reports FLT_MAX while avoiding, so a node is not ticked off during a sidestep.
  if (precision > d) {
    if (!hasNext) return 0.0f;
    pathCursor = pathCursor->Parent;
  }
  return FLT_MAX;
}

bool AiAgent::Replan(const ni::NiPoint3& goal) {
  AiNet* net = Net();
  if (net == nullptr) return false;
  const AiNetNode* start = net->NearestNode(eye);
  const AiNetNode* goalNode = net->NearestNode(goal);
  // Remembered even if no node is found, so a failed plan is not repeated until the goal changes.
  lastGoal = goal;
  lastGoalKnown = true;
  adjustedGoal = AdjustGoal(goal, goalNode);
  if (start == nullptr || goalNode == nullptr) return false;
  // Same end nodes: the path stays valid and only the final point, set above, has moved.
  if (start == pathFinder.StartNode && goalNode == pathFinder.GoalNode) return true;
  pathCursor = nullptr;
  pathFinder.Start(start, goalNode);
  return true;
}

ni::NiPoint3 AiAgent::AdjustGoal(const ni::NiPoint3& goal, const AiNetNode* node) {
  if (Net() == nullptr) return goal;
  if (node == nullptr) node = Net()->NearestNode(goal);
  if (node == nullptr) return goal;
  const ni::NiPoint3 base = node->Position;
  ni::NiPoint3 o{goal.x - base.x, 0.0f, goal.z - base.z};
  const float l2 = o.Dot(o);
  if (!std::isfinite(l2) || !std::isfinite(base.y)) return base;
  // The goal is kept within 10 units of the node. For one 30 units away the probes below try 10, 5
  // and 2.5 units out, then settle for the node itself.
  if (l2 > 100.0f) o = o * (10.0f / std::sqrt(l2));
  float length = std::sqrt(o.Dot(o));
  if (length > 0.0f) {
    // Something between the node and the goal: stay at the node.
    const ni::NiPoint3 raised{base.x, base.y + 5.0f, base.z};
    if (ni::NiBsp::RayCast(raised, o * (1.0f / length), length, 0, kRayFlags).IsHit()) return base;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ni::NiPoint3 p = base + o;
    float depth = 8.0f;
    const ni::NiBsp::RayHit hit =
        ni::NiBsp::RayCast(ni::NiPoint3{p.x, p.y + 5.0f, p.z}, ni::NiPoint3{0.0f, -1.0f, 0.0f}, depth, 0, kRayFlags);
    // The ray starts 5 units above the node's height and reaches 8 down, so ground more than 3
    // units below the node is refused, as are surfaces with either of these flag bits.
    if (hit.IsHit() && (HitFlags(hit) & 0xCu) == 0) return p;
    o = o * 0.5f;
  }
  return base;
}

float AiAgent::SteerToward(const ni::NiPoint3& goal) {
  if (profile.canMove == 0 || profile.canTurn == 0) return 0.0f;
  if (npcOwner != nullptr) npcOwner->steeringWord = goal.y - eye.y;
  const float dx = goal.x - eye.x;
  const float dz = goal.z - eye.z;
  const float h = dx * dx + dz * dz;
  // Within one horizontal unit counts as arrived, whatever the height; the negated test also stops
  // on NaN.
  if (!(h >= 1.0f)) {
    avoidanceTimer = 0.0f;
    return 0.0f;
  }
  const float m = std::sqrt(h);
  ni::NiPoint3 dir{dx / m, 0.0f, dz / m};

  if (npcOwner != nullptr) {
    // Give way to the first agent standing nearly straight ahead within 8 units.
    const Character* target = Target();
    bool blocked = false;
    for (AiAgent* other : level->AiAgents) {
      if (other == this || other == nullptr) continue;
      // An agent that is not thinking ignores the Player's agent as an obstacle.
      if (!thinking && other->npcOwner == nullptr) continue;
      // The target is no obstacle, or an attacker could not close in on it; the dead are ignored
      // too.
      if (other->owner == nullptr || other->owner == target || !(other->owner->health > 0.0f)) continue;
      const float ox = other->eye.x - eye.x;
      const float oz = other->eye.z - eye.z;
      const float o2 = ox * ox + oz * oz;
      if (!(o2 > 0.0f && o2 <= 64.0f)) continue;
      const float on = std::sqrt(o2);
      // A cosine of 0.9 is a cone of about 26 degrees to either side.
      if ((ox * dir.x + oz * dir.z) / on < 0.9f) continue;
      blocked = true;
      break;
    }
    float w = 1.0f;
    if (blocked) {
      // Facing straight along dir, k is 1.25 and the heading swings about 68 degrees toward side.
      // When the agent faces well away from dir, k turns negative and it swerves the other way.
      const float k = forward.Dot(dir) + 0.25f;
      dir = dir + side * (2.0f * k);
    } else {
      w = avoidanceTimer - elapsed;
    }
    avoidanceTimer = std::clamp(w, 0.0f, 1.0f);
    // With the goal this close and someone in the way, the agent counts as arrived instead of
    // circling for the spot.
    if (blocked && m <= 8.0f) {
      avoidanceTimer = w - elapsed;
      return 0.0f;
    }
    if (avoidanceTimer > 0.0f) {
      ni::NiPoint3 unit = dir;
      // The sidestep made dir longer than 1, and TurnTowardDirection's alignment test needs a unit
      // vector.
      ni::NiPoint3::Normalize(unit);
      TurnTowardDirection(unit);
      owner->moveInput.y = 1.0f;
    } else {
      const float a = TurnTowardDirection(dir);
      // Slows down in turns: 0.3 radians off gives 0.7 forward, and from 0.7 radians the agent
      // turns on the spot.
      owner->moveInput.y = a < 0.7f ? 1.0f - a : 0.0f;
    }
  } else if (playerOwner != nullptr) {
    // The Player walks by stick values in the camera's frame.
    ni::NiMatrix3 r;
    if (level->CameraRef && level->CameraRef->GetNiCamera() != nullptr) r = level->CameraRef->GetNiCamera()->world.rotation;
    float f = dir.Dot(r.GetColumn(0));
    float s = dir.Dot(r.GetColumn(2));
    if (!run) {
      f *= 0.5f;
      s *= 0.5f;
    }
    owner->moveInput.y = f;
    owner->moveInput.x = s;
  }
  owner->moveInput.y *= speedScale;
  // While avoiding, the distance is withheld so that callers do not take the agent for arrived.
  return avoidanceTimer > 0.0f ? FLT_MAX : m;
}

float AiAgent::TurnToward(const ni::NiPoint3& point) {
  if (profile.canTurn == 0) return 0.0f;
  // The direction is recomputed only when the point or the eye has moved.
  if (!(point == lookTarget && eye == lookEye)) {
    lookTarget = point;
    lookEye = eye;
    ni::NiPoint3 d = point - eye;
    if (ni::NiPoint3::Normalize(d) == 0.0f) d = {1.0f, 0.0f, 0.0f};
    lookDirection = d;
  }
  return TurnTowardDirection(lookDirection);
}

float AiAgent::TurnTowardCharacter(Character& character) {
  ni::NiPoint3 p = character.GetTranslate();
  p.y += character.characterDef != nullptr ? character.characterDef->boundCenter : 0.0f;
  ni::NiPoint3 d = p - eye;
  ni::NiPoint3::Normalize(d);
  return TurnTowardDirection(d);
}

float AiAgent::TurnTowardDirection(const ni::NiPoint3& direction) {
  // Returns 0, the same as facing the direction already, so callers waiting for a turn go ahead.
  if (npcOwner == nullptr || profile.omniscient != 0 || profile.canTurn == 0) return 0.0f;
  if (1.0f - direction.Dot(forward) <= 0.001f) {
    owner->moveInput.z = 0.0f;
    return 0.0f;
  }
  const float s = direction.Dot(side) > 0.0f ? 1.0f : -1.0f;
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  const float a = std::fabs(std::atan2(direction.x, direction.z) - std::atan2(forward.x, forward.z));
  float reduced = a;
  while (reduced > kTwoPi) reduced -= kTwoPi;
  // Folds the difference to the shorter way round: 170 against -170 degrees differ by 340, which
  // becomes 20.
  if (reduced > std::numbers::pi_v<float>) reduced = kTwoPi - reduced;
  const float rotSpeed = owner->characterDef != nullptr ? owner->characterDef->rotSpeed : 0.0f;
  float request = 0.0f;
  // The request is the share of full turning speed that would finish the turn in this tick: 0.1
  // radians in 0.05 seconds at rotSpeed 4 gives 0.5, signed by the side to turn to.
  if (reduced != 0.0f && std::isfinite(reduced)) {
    // No time or no turning speed: turn as fast as allowed, never by inf or NaN.
    request = elapsed > 0.0f && rotSpeed != 0.0f ? std::clamp(reduced / elapsed / rotSpeed * s, -1.0f, 1.0f) : s;
    if (std::isnan(request)) request = s;
  }
  owner->moveInput.z = request;
  return a;
}

// Turns the agent's requests into movement for one tick without changing the NPC: the new rotation
// and unit direction go to the caller. The return value is the length before normalizing, so
// forward input of 0.5 alone yields 0.5.
float GenericNpc::ComputeMoveDirection(ni::NiPoint3& direction, ni::NiMatrix3& rotationOut) const {
  const float angle = NpcDef().rotSpeed * moveInput.z * TickLength;
  ni::NiMatrix3 r;
  r.m[0][0] = std::cos(angle), r.m[0][2] = -std::sin(angle);
  r.m[2][0] = std::sin(angle), r.m[2][2] = std::cos(angle);
  // Multiplying on the right turns about the NPC's own vertical axis; positive input swings
  // forward toward side, matching the sign TurnTowardDirection picks.
  rotationOut = rotation * r;
  direction = rotationOut.GetColumn(0) * moveInput.y + rotationOut.GetColumn(2) * moveInput.x;
  return ni::NiPoint3::Normalize(direction);
}

}  // namespace zov::game
