/*
 * Checks how a group keeps its member records, deals out roles and turns each role into commands
 * for its agents. Members are spawned with set eye positions and weights; AssignRoles then fills
 * the roles up to the group's capacities, and Update writes list 2 and the guard flag of each
 * agent. Several tests call AssignRoles or set a role by hand to avoid waiting for the group's own
 * timer. Agents and groups point at each other, so leaving or dying must clear both sides.
 */
#include "npcs/AiGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "npcs/AiAgent.h"
#include "script/MemoryManager.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using test::NpcWorld;

struct AiGroupTest : ::testing::Test {
  AiGroupTest() {
    world.level.Player = &player;
    world.level.AiTargets.push_back(&player);
  }
  // The level must let go of player before it is destroyed, which happens before world goes.
  ~AiGroupTest() override {
    world.level.AiTargets.clear();
    world.level.Player = nullptr;
  }
  // A member whose eye stands at `eye`.
  AiAgent& Member(const ni::NiPoint3& eye, float attacker, float shooter, float follower, float leader) {
    AiAgent& agent = *world.Spawn(def).aiAgent;
    // Written directly because no agent update runs here to derive it from the NPC's position.
    agent.eye = eye;
    group.AddMember(&agent, attacker, shooter, follower, leader);
    return agent;
  }

  NpcWorld world{true};
  GenericNPCDef& def = world.Def("grunt");
  fixtures::StandInPlayer player;
  // Declared last and so destroyed first, while the agents its records point to still exist in
  // world.
  AiGroup group{"pack"};
};

TEST_F(AiGroupTest, MembersJoinAtTheFrontAndLeaveCleanly) {
  AiAgent& a = Member({}, 1, 0, 0, 0);
  AiAgent& b = Member({}, 0, 0, 1, 0);
  ASSERT_EQ(group.members->agent, &b);
  EXPECT_EQ(b.group, &group);
  EXPECT_EQ(b.member, group.members);
  // Adding again only replaces the weights.
  group.AddMember(&a, 2, 3, 4, 5);
  EXPECT_EQ(a.member->leaderCapacity, 5.0f);
  EXPECT_EQ(group.members->next->next, nullptr);
  // Set by hand so that the removal has a leader link to clear; b would otherwise keep pointing at
  // an agent outside the group.
  b.member->leader = &a;
  group.RemoveMember(&a);
  EXPECT_EQ(a.group, nullptr);
  EXPECT_EQ(a.member, nullptr);
  EXPECT_EQ(b.member->leader, nullptr);
  EXPECT_EQ(group.members->next, nullptr);
  // An agent that goes takes its record with it; one in another group moves over.
  AiGroup other;
  other.AddMember(&a, 1, 1, 1, 1);
  group.AddMember(&a, 1, 1, 1, 1);
  EXPECT_EQ(other.members, nullptr);
  b.member->leader = &a;
  // a was spawned first, so this destroys it while it is both a member and b's leader.
  world.npcs.erase(world.npcs.begin());
  EXPECT_EQ(b.member->leader, nullptr);
  EXPECT_EQ(group.members->agent, &b);
  EXPECT_EQ(group.members->next, nullptr);
}

TEST_F(AiGroupTest, RolesComeAfterFourSecondsAndMembersAttackThePlayerMeanwhile) {
  AiAgent& a = Member({}, 1, 0, 0, 0);
  group.attackerCapacity = 1;
  group.Update(&world.level);
  EXPECT_EQ(a.mode, AiMode::Calm) << "an inactive group does nothing";
  group.active = true;
  int ticks = 0;
  // Until the first roles are dealt, each tick must leave the member attacking the Player, on
  // guard and with list 2 empty. The cap ends the loop if no role ever comes.
  while (a.member->role == AiGroup::RoleNone && ticks < 1000) {
    group.Update(&world.level);
    ++ticks;
    if (a.member->role == AiGroup::RoleNone) {
      ASSERT_EQ(a.mode, AiMode::Attack);
      ASSERT_EQ(a.Target(), &player);
      ASSERT_TRUE(a.guard);
      ASSERT_EQ(a.lists[2].count, 0);
    }
  }
  // Four seconds are 240 ticks, give or take two for rounding and for the tick in which the roles
  // are dealt.
  EXPECT_NEAR(ticks * TickLength, 4.0f, 2 * TickLength);
  EXPECT_EQ(a.member->role, AiGroup::RoleAttacker);
  EXPECT_FALSE(a.guard);
}

TEST_F(AiGroupTest, AttackerCapacityTwoTakesTheFirstTwoOfThree) {
  const ni::NiPoint3 p = player.GetTranslate();
  AiAgent& a = Member(p + ni::NiPoint3{1, 0, 0}, 1, 0, 0, 0);
  AiAgent& b = Member(p + ni::NiPoint3{2, 0, 0}, 1, 0, 0, 0);
  AiAgent& c = Member(p + ni::NiPoint3{3, 0, 0}, 1, 0, 0, 0);
  group.attackerCapacity = 2;
  // a stands nearest the Player at 1 unit and c farthest at 3, yet c and b get the roles: with
  // equal weights the order of the list decides, not the distance.
  group.AssignRoles(p);
  // The list runs newest first.
  EXPECT_EQ(c.member->role, AiGroup::RoleAttacker);
  EXPECT_EQ(b.member->role, AiGroup::RoleAttacker);
  EXPECT_EQ(a.member->role, AiGroup::RoleNone);
  // Two attackers for a capacity of two give 2 / 2 = 1. The same division for shooters would be 0
  // / 0, hence the fixed value checked next.
  EXPECT_FLOAT_EQ(group.attackerFill, 1.0f);
  // With no shooter capacity, the shooter fill reads as full.
  EXPECT_FLOAT_EQ(group.shooterFill, 1.0f);
}

TEST_F(AiGroupTest, NearShootersBackOffAndFarOnesChase) {
  player.SetTranslate({0, 0, 0});
  AiAgent& near = Member({2, 5, 0}, 0, 1, 0, 0);
  AiAgent& far = Member({0, 5, 6}, 0, 1, 0, 0);
  // Setting the roles directly lets a single Update show the shooters' behaviour, well before the
  // group would deal out roles itself.
  near.member->role = far.member->role = AiGroup::RoleShooter;
  group.active = true;
  group.Update(&world.level);
  ASSERT_EQ(near.lists[2].count, 1);
  const AiCommand& go = near.lists[2].commands[0];
  EXPECT_EQ(go.kind, AiCommandKind::Goto);
  EXPECT_FLOAT_EQ(go.value, 1.0f);
  // The offset is scaled as it is, not brought to length 1 first, which would give 5.5.
  EXPECT_FLOAT_EQ(go.point.x, 11.0f);  // 1.1 x melee range 5 x the offset 2
  EXPECT_FLOAT_EQ(go.point.z, 0.0f);
  EXPECT_TRUE(near.guard);
  EXPECT_EQ(far.lists[2].count, 0);
  EXPECT_FALSE(far.guard);
}

TEST_F(AiGroupTest, FollowersTakeARowBesideTheirLeaderAndLoseItWhenItDies) {
  const ni::NiPoint3 p{40, 0, 0};
  player.SetTranslate(p);
  AiAgent& leader = Member({0, 0, 0}, 0, 0, 0, 3);
  std::vector<AiAgent*> followers;
  for (float z : {-6.f, 1.f, 7.f}) followers.push_back(&Member({4, 0, z}, 0, 0, 1, 0));
  // The leader is at the origin and the Player lies along +x, so the row stands at x = 8 and runs
  // along z.
  group.AssignRoles(p);
  std::vector<float> offsets;
  for (AiAgent* f : followers) {
    EXPECT_EQ(f->member->role, AiGroup::RoleFollower);
    EXPECT_EQ(f->member->leader, &leader);
    EXPECT_FLOAT_EQ(f->member->slot.x, 8.0f);
    // Along the row direction (0, 0, -1), from the point 8 units in front of the leader.
    offsets.push_back(-f->member->slot.z);
  }
  // Sorted because the test fixes the three places, 8 units apart, but not which follower gets
  // which.
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<float>{-12, -4, 4}));
  // Three followers for a leader capacity of 3.
  EXPECT_FLOAT_EQ(leader.member->followerFill, 1.0f);

  // Each tick a follower walks to its place and then looks at the target.
  group.active = true;
  group.Update(&world.level);
  const AiCommandList& list = followers[0]->lists[2];
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.commands[0].kind, AiCommandKind::Goto);
  EXPECT_FLOAT_EQ(list.commands[0].value, 4.0f);
  EXPECT_EQ(list.commands[1].kind, AiCommandKind::LookTarget);
  // List 2 starts out looping; here it must run once, or the follower would begin its walk again
  // after looking.
  EXPECT_FALSE(list.loop);

  // The next Update must notice the death and free the followers too, since their places are
  // measured from the leader.
  leader.owner->health = 0;
  group.Update(&world.level);
  for (AiAgent* f : followers) EXPECT_EQ(f->member->role, AiGroup::RoleNone);
  EXPECT_EQ(leader.member->role, AiGroup::RoleNone);
}

TEST_F(AiGroupTest, AFullGameHeapMakesGroupsAndMembersWithoutTheirBlocks) {
  script::GameHeap& heap = script::MemoryManager::Heap();
  std::vector<std::uint32_t> taken;
  // Down to single bytes: an earlier test (a level load) may leave gaps too small for 16.
  for (std::int32_t size = 1 << 20; size >= 1; size /= 2) {
    while (std::uint32_t block = heap.TryAllocAligned(size, 16)) taken.push_back(block);
  }
  {
    AiGroup full("crowded");
    // An address of 0 stands for a block that could not be had. The group still works, because its
    // name is also kept outside the game heap.
    EXPECT_EQ(full.heapName, 0u);
    EXPECT_EQ(full.heapMirror, 0u);
    EXPECT_EQ(full.name.value_or(""), "crowded");
    AiAgent& agent = *world.Spawn(def).aiAgent;
    full.AddMember(&agent, 1, 0, 0, 0);
    EXPECT_EQ(agent.member->heapBlock, 0u);
    full.RemoveMember(&agent);
  }
  // The crowded group is already gone, so it was also destroyed with the heap full. Giving the
  // blocks back lets the next group, and later tests, allocate again.
  for (std::uint32_t block : taken) heap.Free(block);
  AiGroup roomy("roomy");
  EXPECT_NE(roomy.heapMirror, 0u);
  EXPECT_STREQ(static_cast<const char*>(script::FromVmAddr(roomy.heapName)), "roomy");
}

}  // namespace
}  // namespace zov::game
