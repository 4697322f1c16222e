#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "scene/NiMath.h"

namespace zov::game {

class AiAgent;
class AiGroup;
class LevelData;

// One agent's place in a group. Its agent points back to it.
struct AiGroupMember {
  ni::NiPoint3 slot;  // a follower's place in its leader's row
  float attackerWeight = 0.0f;
  float shooterWeight = 0.0f;
  float followerWeight = 0.0f;
  float leaderCapacity = 0.0f;  // above 0: the member leads followers
  std::int32_t role = 0;        // 0 none, 2 attacker, 3 shooter, 4 follower
  float followerLoad = 0.0f;
  float followerFill = 0.0f;
  AiAgent* agent = nullptr;
  AiAgent* leader = nullptr;  // the agent followed (role 4)
  AiGroup* group = nullptr;
  std::uint32_t heapBlock = 0;  // 60-byte game-heap block, 0 when the heap had no room
  AiGroupMember* next = nullptr;
};

// Agents that fight the Player together. While active, every tick puts each member into
// Attack against the Player and rewrites its attack list by its role; every 4 seconds the
// roles are handed out again. The level runs its groups once per tick in creation order.
class AiGroup {
 public:
  static constexpr std::int32_t RoleNone = 0;
  static constexpr std::int32_t RoleAttacker = 2;
  static constexpr std::int32_t RoleShooter = 3;
  static constexpr std::int32_t RoleFollower = 4;

  // name null: a group without a name.
  explicit AiGroup(const char* name = nullptr);
  ~AiGroup();
  AiGroup(const AiGroup&) = delete;
  AiGroup& operator=(const AiGroup&) = delete;

  void Update(LevelData* level);

  void AddMember(AiAgent* agent, float attackerWeight, float shooterWeight, float followerWeight,
                 float leaderCapacity);
  void RemoveMember(AiAgent* agent);
  void AssignRoles(const ni::NiPoint3& point);
  // member null: every valid leader.
  void UpdateLeaderLoad(AiGroupMember* member);
  AiGroupMember* PickAttacker(const ni::NiPoint3& point);
  AiGroupMember* PickShooter(const ni::NiPoint3& point);
  AiGroupMember* PickFollower(AiGroupMember* leader, const ni::NiPoint3& point);
  void PlaceFollowers(AiGroupMember* leader, const ni::NiPoint3& point);
  void ComputeFills();
  bool IsValid(const AiGroupMember* member) const;
  AiGroupMember* MemberOf(const AiAgent* agent) const;

  bool active = false;
  float roleTimer = 0.0f;
  float shooterCapacity = 0.0f;
  float attackerCapacity = 0.0f;
  float shooterFill = 0.0f;
  float attackerFill = 0.0f;
  std::optional<std::string> name;
  std::uint32_t heapName = 0;    // the name's copy in the game heap
  std::uint32_t heapMirror = 0;  // 52-byte game-heap block
  AiGroupMember* members = nullptr;  // newest first

 private:
  LevelData* level_ = nullptr;  // of the running update
};

}  // namespace zov::game
