// Groups of agents fighting the Player together: roles handed out every 4 seconds, and each
// tick every member sent into Attack with its attack list written by its role.
#include "npcs/AiGroup.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "npcs/AiAgent.h"
#include "script/MemoryManager.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Game-heap blocks whose size scripts choose (by how many groups and members they make):
// a full heap makes the record without its block instead of ending the program.
std::uint32_t TryHeapBlock(std::int32_t bytes) {
  // Returns 0 when there is no room. Callers keep that 0 as "no block", and FreeHeapBlock skips
  // it.
  const std::uint32_t block = script::MemoryManager::Heap().TryAllocAligned(bytes, 16);
  if (block == 0) ReportNotPorted("AiGroup: the game heap is full; a group record goes without its heap block");
  return block;
}

void FreeHeapBlock(std::uint32_t block) {
  if (block != 0) script::MemoryManager::Heap().Free(block);
}

}  // namespace

// Both blocks are optional: the group works from its own fields and the std::string name, so a
// full heap costs only the heap copies.
AiGroup::AiGroup(const char* nameArg) {
  if (nameArg != nullptr) {
    name = nameArg;
    const std::size_t length = std::strlen(nameArg) + 1;
    // Keeps the length within the signed size TryHeapBlock takes. A longer name is kept only in
    // the std::string.
    if (length < 0x10000000u) {
      heapName = TryHeapBlock(static_cast<std::int32_t>(length));
      if (heapName != 0) std::memcpy(script::FromVmAddr(heapName), nameArg, length);
    }
  }
  heapMirror = TryHeapBlock(52);
}

// RemoveMember unlinks the first record and clears the agent's pointers back to this group.
// Records it can't remove are unlinked here, so the loop moves on either way.
AiGroup::~AiGroup() {
  while (members != nullptr) {
    AiGroupMember* m = members;
    if (m->agent != nullptr) RemoveMember(m->agent);
    if (members == m) {  // a member whose agent is gone
      members = m->next;
      FreeHeapBlock(m->heapBlock);
      delete m;
    }
  }
  FreeHeapBlock(heapName);
  FreeHeapBlock(heapMirror);
}

AiGroupMember* AiGroup::MemberOf(const AiAgent* agent) const {
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (m->agent == agent) return m;
  }
  return nullptr;
}

// Adding an agent that is already a member only replaces its weights and capacity; its role,
// leader and slot stay. New records go to the front of the list, which also decides ties in the
// Pick methods.
void AiGroup::AddMember(AiAgent* agent, float attackerWeight, float shooterWeight, float followerWeight,
                        float leaderCapacity) {
  if (agent == nullptr) return;
  // An agent is in one group at a time.
  if (agent->group != nullptr && agent->group != this) agent->group->RemoveMember(agent);
  agent->group = this;
  AiGroupMember* m = MemberOf(agent);
  if (m == nullptr) {
    m = new AiGroupMember;
    m->heapBlock = TryHeapBlock(60);
    m->agent = agent;
    m->group = this;
    m->next = members;
    members = m;
    agent->member = m;
  }
  m->attackerWeight = attackerWeight;
  m->shooterWeight = shooterWeight;
  m->followerWeight = followerWeight;
  m->leaderCapacity = leaderCapacity;
}

// Walks the whole list even after finding the agent's record, because other members may follow
// this agent and must lose that pointer too.
void AiGroup::RemoveMember(AiAgent* agent) {
  if (agent == nullptr || agent->group != this) return;
  AiGroupMember* own = nullptr;
  for (AiGroupMember** link = &members; *link != nullptr;) {
    AiGroupMember* m = *link;
    // The role stays RoleFollower here. Update finds the null leader unusable and sets the role to
    // RoleNone.
    if (m->leader == agent) m->leader = nullptr;
    if (m->agent == agent) {
      m->agent = nullptr;
      if (own == nullptr && m == agent->member) {
        own = m;
        *link = m->next;
        // The link already points at the next record, so advancing it here would skip one.
        continue;
      }
    }
    link = &m->next;
  }
  if (own != nullptr) {
    FreeHeapBlock(own->heapBlock);
    delete own;
  }
  agent->member = nullptr;
  agent->group = nullptr;
}

// A member counts for roles and fills only while its agent is active, its level's AI is on and its
// owner is alive.
bool AiGroup::IsValid(const AiGroupMember* m) const {
  if (m == nullptr || m->agent == nullptr || !m->agent->active) return false;
  const AiAgent& agent = *m->agent;
  return agent.level != nullptr && agent.level->AiActive && agent.owner != nullptr && agent.owner->health > 0.0f;
}

namespace {

// The same conditions as IsValid, but on a bare agent, since a member stores its leader as an
// agent and not as a record.
bool LeaderUsable(const AiAgent* leader) {
  return leader != nullptr && leader->active && leader->owner != nullptr && leader->owner->health > 0.0f &&
         leader->level != nullptr && leader->level->AiActive;
}

// Ignores height and stays squared, to be compared with meleeRangeSq without a square root.
float HorizontalDistanceSq(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float Distance(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const ni::NiPoint3 d = a - b;
  return std::sqrt(d.Dot(d));
}

AiCommand GotoCommand(const ni::NiPoint3& point, float precision) {
  AiCommand c;
  c.kind = AiCommandKind::Goto;
  c.point = point;
  c.value = precision;
  return c;
}

}  // namespace

// Roles change only when the timer runs out, while the attack lists are rebuilt on every call from
// the roles, leaders and slots left by the last AssignRoles.
void AiGroup::Update(LevelData* level) {
  if (!active || level == nullptr || level->Player == nullptr) return;
  level_ = level;
  Player& player = *level->Player;
  roleTimer += TickLength;
  if (roleTimer > 4.0f) {
    roleTimer = 0.0f;
    AssignRoles(player.GetTranslate());
  }
  const ni::NiPoint3 p = player.GetTranslate();
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    AiAgent* agent = m->agent;
    if (agent == nullptr || agent->owner == nullptr) continue;
    // An invalid member loses its role at once instead of waiting for the next hand-out. It still
    // goes through the steps below and ends with an empty list.
    if (!IsValid(m)) {
      m->role = RoleNone;
      m->leader = nullptr;
    }
    agent->Attack(&player);
    AiCommandList& list = agent->List(3);
    list.Reset();
    // Guarding is the default. Only attackers, and shooters beyond melee range, have it cleared
    // below.
    agent->guard = true;
    list.loop = true;
    switch (m->role) {
      case RoleAttacker:
        agent->guard = false;
        break;
      case RoleShooter: {
        if (HorizontalDistanceSq(agent->eye, p) > agent->profile.meleeRangeSq) {
          agent->guard = false;
        } else {
          const float k = 1.1f * agent->profile.meleeRange;
          list.Append(GotoCommand({p.x + k * (agent->eye.x - p.x), p.y, p.z + k * (agent->eye.z - p.z)}, 1.0f));
        }
        break;
      }
      case RoleFollower: {
        if (LeaderUsable(m->leader)) {
          // Compares the slot with where the leader is now, not where it was when the slot was
          // placed. Below 7 units (49 squared) the follower gets a loose precision of 7; otherwise
          // it goes within 4 and then turns to the target.
          const ni::NiPoint3 d = m->slot - m->leader->eye;
          if (d.Dot(d) < 49.0f) {
            list.Append(GotoCommand(m->slot, 7.0f));
          } else {
            list.Append(GotoCommand(m->slot, 4.0f));
            AiCommand look;
            look.kind = AiCommandKind::LookTarget;
            list.Append(look);
          }
          // The follower's program runs once and then yields the zero record, instead of starting
          // the walk again.
          list.loop = false;
        } else {
          m->role = RoleNone;
        }
        break;
      }
      default:
        break;
    }
  }
}

// Sums the weights of the valid followers of one leader and divides by its capacity: two followers
// of weight 1 under capacity 4 give a fill of 0.5. With null it calls itself for each valid
// leader, so fills of other members keep their old values.
void AiGroup::UpdateLeaderLoad(AiGroupMember* member) {
  if (member == nullptr) {
    for (AiGroupMember* m = members; m != nullptr; m = m->next) {
      if (IsValid(m) && m->leaderCapacity > 0.0f) UpdateLeaderLoad(m);
    }
    return;
  }
  member->followerLoad = 0.0f;
  member->followerFill = 0.0f;
  // Written as a negation so that NaN also returns here, before the division.
  if (!(member->leaderCapacity > 0.0f)) return;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (IsValid(m) && m->role == RoleFollower && m->leader == member->agent) member->followerLoad += m->followerWeight;
  }
  member->followerFill = member->followerLoad / member->leaderCapacity;
}

// Recomputes both fills from the current roles, so it must run again after each role change. A
// role with no capacity counts as full, which avoids a division by zero and keeps AssignRoles from
// picking anyone for it.
void AiGroup::ComputeFills() {
  float shooters = 0.0f;
  float attackers = 0.0f;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (!IsValid(m)) continue;
    if (m->role == RoleShooter) shooters += m->shooterWeight;
    if (m->role == RoleAttacker) attackers += m->attackerWeight;
  }
  shooterFill = shooterCapacity > 0.0f ? shooters / shooterCapacity : 1.0f;
  attackerFill = attackerCapacity > 0.0f ? attackers / attackerCapacity : 1.0f;
}

namespace {

// How well a weight w fills what is missing of a role: highest when it is exactly that.
float BaseScore(float fill, float capacity, float w) {
  // Up to the missing amount the score equals w; beyond it, the excess is taken off. With fill 0.5
  // and capacity 4, 2 is missing: weights 1, 2 and 3 score 1, 2 and 1, and weight 5 scores -1.
  const float remaining = (1.0f - fill) * capacity;
  return remaining - std::fabs(w - remaining);
}

}  // namespace

// The fill of the leader a follower follows; 1 when that leader is in no member record.
static float LeaderFillOf(const AiGroup& group, const AiGroupMember& m) {
  // A factor of 1 means no penalty for taking the follower away from its leader.
  if (m.leader == nullptr) return 1.0f;
  const AiGroupMember* leader = m.leader->member;
  if (leader == nullptr || leader->group != &group) return 1.0f;
  return leader->followerFill;
}

// Scores each valid member by how well its weight fits the gap, what its present role would lose,
// and its distance. Starting at 0 with a strict comparison, it returns null when no score is
// positive, and the member nearer the front wins a tie.
AiGroupMember* AiGroup::PickAttacker(const ni::NiPoint3& p) {
  AiGroupMember* best = nullptr;
  float bestScore = 0.0f;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (!IsValid(m) || m->attackerWeight == 0.0f) continue;
    float factor = 1.0f;
    switch (m->role) {
      // Taking a shooter gets cheaper as the shooters fill up: the factor is 0.5 at a fill of 1
      // and 0 at a fill of 0.5.
      case RoleShooter: factor = shooterFill - 0.5f; break;
      case RoleFollower: factor = LeaderFillOf(*this, *m); break;
      case RoleAttacker: factor = 0.0f; break;
      default: break;
    }
    const float range = m->agent->profile.meleeRange;
    if (!(range > 0.0f)) continue;
    float score = BaseScore(attackerFill, attackerCapacity, m->attackerWeight) * factor;
    const float l = Distance(m->agent->eye, p);
    // Full score within melee range, then falling with distance: range 2 at distance 8 leaves a
    // quarter.
    if (l > range) score *= range / l;
    if (score > bestScore) {
      bestScore = score;
      best = m;
    }
  }
  return best;
}

// Works like PickAttacker, but with a preferred band of distance between half the ranged range and
// the full range.
AiGroupMember* AiGroup::PickShooter(const ni::NiPoint3& p) {
  AiGroupMember* best = nullptr;
  float bestScore = 0.0f;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (!IsValid(m) || m->shooterWeight == 0.0f) continue;
    float factor = 1.0f;
    switch (m->role) {
      case RoleAttacker: factor = attackerFill; break;
      case RoleFollower: factor = LeaderFillOf(*this, *m); break;
      case RoleShooter: factor = 0.0f; break;
      default: break;
    }
    const float r = m->agent->profile.rangedRange;
    if (!(r > 0.0f)) continue;
    float score = BaseScore(shooterFill, shooterCapacity, m->shooterWeight) * factor;
    const float h = Distance(m->agent->eye, p);
    if (h > r) score *= r / h;
    // Too close also costs score: with a range of 20, a member 5 away keeps 5/10, or half.
    if (h < r / 2.0f) score *= h / (r / 2.0f);
    if (score > bestScore) {
      bestScore = score;
      best = m;
    }
  }
  return best;
}

// Fills the gap of one leader, using its followerFill, which UpdateLeaderLoad must have brought up
// to date. Distance is measured to p, not to the leader; beyond 5 units the score falls, to half
// at 10.
AiGroupMember* AiGroup::PickFollower(AiGroupMember* leader, const ni::NiPoint3& p) {
  if (leader == nullptr) return nullptr;
  AiGroupMember* best = nullptr;
  float bestScore = 0.0f;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (!IsValid(m) || m->followerWeight == 0.0f) continue;
    float factor = 1.0f;
    switch (m->role) {
      case RoleAttacker: factor = attackerFill; break;
      // Those already following this leader score 0, while followers of another leader can be
      // drawn away.
      case RoleFollower: factor = m->leader == leader->agent ? 0.0f : LeaderFillOf(*this, *m); break;
      case RoleShooter: factor = shooterFill; break;
      default: break;
    }
    float score = BaseScore(leader->followerFill, leader->leaderCapacity, m->followerWeight) * factor;
    const float g = Distance(m->agent->eye, p);
    if (g > 5.0f) score *= 5.0f / g;
    if (score > bestScore) {
      bestScore = score;
      best = m;
    }
  }
  return best;
}

// Valid members keep their roles from the last round, and the loops only top up what is missing:
// shooters first, then attackers, then each leader's followers. A later step may take members from
// an earlier role, and that gap stays until the next call.
void AiGroup::AssignRoles(const ni::NiPoint3& p) {
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (!IsValid(m)) m->role = RoleNone;
  }
  ComputeFills();
  // Each pick raises a fill or gives up, and a member picked for a role scores 0 for it
  // again, so every loop ends; the count bound only guards against weights of NaN.
  int guardCount = 0;
  while (shooterFill < 1.0f && guardCount++ < 1024) {
    AiGroupMember* m = PickShooter(p);
    if (m == nullptr) break;
    m->role = RoleShooter;
    // The new shooter may have been a follower, so its old leader's fill must drop before the next
    // pick reads it through LeaderFillOf.
    UpdateLeaderLoad(nullptr);
    ComputeFills();
  }
  guardCount = 0;
  while (attackerFill < 1.0f && guardCount++ < 1024) {
    AiGroupMember* m = PickAttacker(p);
    if (m == nullptr) break;
    m->role = RoleAttacker;
    UpdateLeaderLoad(nullptr);
    ComputeFills();
  }
  // The loops above may not have run at all, so the fills are brought up to date before they are
  // compared below.
  UpdateLeaderLoad(nullptr);
  for (AiGroupMember* leader = members; leader != nullptr; leader = leader->next) {
    if (!IsValid(leader) || !(leader->leaderCapacity > 0.0f)) continue;
    guardCount = 0;
    while (leader->followerFill < 1.0f && guardCount++ < 1024) {
      AiGroupMember* m = PickFollower(leader, p);
      if (m == nullptr) break;
      m->role = RoleFollower;
      m->leader = leader->agent;
      UpdateLeaderLoad(leader);
      // The new follower may have been a shooter or attacker, and PickFollower uses those fills as
      // factors.
      ComputeFills();
    }
  }
  // Slots wait until all leaders have picked, because a later leader can draw followers from an
  // earlier one and change the length of its row.
  for (AiGroupMember* leader = members; leader != nullptr; leader = leader->next) {
    if (IsValid(leader) && leader->leaderCapacity > 0.0f) PlaceFollowers(leader, p);
  }
}

// Lines up a leader's followers in a row 8 units ahead of it toward p, 8 units apart, and gives
// each place in turn to the nearest follower still without one.
void AiGroup::PlaceFollowers(AiGroupMember* leader, const ni::NiPoint3& p) {
  if (leader == nullptr || leader->agent == nullptr) return;
  const AiAgent* agent = leader->agent;
  int n = 0;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    if (m->role == RoleFollower && m->leader == agent) ++n;
  }
  const ni::NiPoint3 l = agent->eye;
  const float dx = p.x - l.x;
  const float dz = p.z - l.z;
  const float g = std::sqrt(dx * dx + dz * dz);
  // Close to p there is no room for a row, so the followers share the leader's own position. This
  // also keeps a zero g out of the division below.
  if (!(g > 8.0f)) {
    for (AiGroupMember* m = members; m != nullptr; m = m->next) {
      if (m->role == RoleFollower && m->leader == agent) m->slot = l;
    }
    return;
  }
  const ni::NiPoint3 u{dx / g, 0.0f, dz / g};
  // Swapping x and z and negating one turns the direction by 90 degrees in the horizontal plane,
  // so the row runs across the way to p.
  const ni::NiPoint3 step = ni::NiPoint3{u.z, 0.0f, -u.x} * 8.0f;
  for (AiGroupMember* m = members; m != nullptr; m = m->next) {
    // FLT_MAX in x marks a follower without a place; the search below relies on it to give each
    // follower only one.
    if (m->role == RoleFollower && m->leader == agent) m->slot = {FLT_MAX, FLT_MAX, FLT_MAX};
  }
  // With the leader at the origin, p at z 20 and three followers, the places are x -12, -4 and 4,
  // all at z 8.
  const ni::NiPoint3 start = l + u * 8.0f - step * (static_cast<float>(n) * 0.5f);
  for (int i = 0; i < n; ++i) {
    const ni::NiPoint3 place = start + step * static_cast<float>(i);
    AiGroupMember* nearest = nullptr;
    float best = 0.0f;
    for (AiGroupMember* m = members; m != nullptr; m = m->next) {
      if (m->role != RoleFollower || m->leader != agent || m->slot.x != FLT_MAX || m->agent == nullptr) continue;
      const ni::NiPoint3 d = m->agent->eye - place;
      const float d2 = d.Dot(d);
      if (nearest == nullptr || d2 <= best) {
        nearest = m;
        best = d2;
      }
    }
    if (nearest != nullptr) nearest->slot = place;
  }
}

}  // namespace zov::game
