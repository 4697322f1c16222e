// Agents over whole ticks: an NPC walking a stage net around a wall, and a group attacking
// the Player. The NPCs move as their movement code moves them: the requests turn the
// rotation (ComputeMoveDirection) and carry the NPC at its walking speed.
#include <gtest/gtest.h>

#include <cmath>

#include "npcs/AiAgent.h"
#include "npcs/AiGroup.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using fixtures::AiNetWriter;
using test::NpcWorld;

// One tick of an NPC: its agent, then its requested move.
void StepNpc(GenericNpc& npc) {
  npc.aiAgent->Update(TickLength);
  ni::NiPoint3 dir;
  ni::NiMatrix3 rotation;
  const float length = npc.ComputeMoveDirection(dir, rotation);
  npc.SetRotate(rotation);
  if (length > 0.0f) npc.SetTranslate(npc.GetTranslate() + dir * (npc.NpcDef().walkSpeed * TickLength));
}

TEST(AiLevelTest, AGotoWalksAroundAWallOnAThirtyByThirtyNet) {
  NpcWorld world{true};
  GenericNPCDef& def = world.Def("grunt");
  // Nodes 5 apart; column 15 from row 5 to row 25 is a wall (its nodes cut off).
  AiNetWriter writer = AiNetWriter::Grid(30, 30, 5.0f);
  for (int j = 5; j <= 25; ++j) writer.Isolate(AiNetWriter::At(30, 15, j));
  auto net = std::make_shared<AiNet>(writer.ToNet("yard"));
  world.level.AiNets.push_back(net);

  GenericNpc& npc = world.Spawn(def, "walker", {25, 0, 75});
  AiAgent& agent = *npc.aiAgent;
  agent.SetNet(world.level.FindAiNet("yard"));
  AiCommand go;
  go.kind = AiCommandKind::Goto;
  go.point = {125, 0, 75};
  go.value = 3.0f;
  agent.lists[0].loop = false;  // as the combat code leaves the patrol list
  agent.lists[0].Append(go);

  bool crossedThroughTheWall = false;
  int ticks = 0;
  for (; ticks < 60 * 60; ++ticks) {
    const ni::NiPoint3 before = npc.GetTranslate();
    StepNpc(npc);
    const ni::NiPoint3 after = npc.GetTranslate();
    if ((before.x - 75) * (after.x - 75) <= 0 && after.z > 27 && after.z < 123) crossedThroughTheWall = true;
    if (agent.current.kind == AiCommandKind::Done && agent.lists[0].index >= 0) break;
  }
  ASSERT_LT(ticks, 60 * 60) << "never arrived";
  EXPECT_FALSE(crossedThroughTheWall);
  EXPECT_LE(agent.pathFinder.UsedCount(), AiPathFinder::PoolSize);
  const ni::NiPoint3 end = npc.GetTranslate();
  EXPECT_LT(std::hypot(end.x - 125, end.z - 75), 3.0f + 1.0f);
}

TEST(AiLevelTest, AGroupOfThreeAttacksThePlayerByRoles) {
  NpcWorld world{true};
  GenericNPCDef& def = world.Def("grunt");
  fixtures::StandInPlayer player;
  player.SetTranslate({0, 0, 0});
  world.level.Player = &player;
  world.level.AiTargets.push_back(&player);
  auto group = std::make_shared<AiGroup>("pack");
  world.level.AiGroups.push_back(group);
  std::vector<GenericNpc*> npcs;
  for (float z : {-20.f, 0.f, 20.f}) {
    GenericNpc& npc = world.Spawn(def, nullptr, {60, 0, z});
    npc.aiAgent->profile.ranged = 0;  // close attacks only: attackers must come near
    group->AddMember(npc.aiAgent.get(), 1, 1, 0, 0);
    npcs.push_back(&npc);
  }
  group->attackerCapacity = 2;
  group->shooterCapacity = 1;
  group->active = true;

  int attackers = 0, shooters = 0;
  bool struck = false;
  for (int tick = 0; tick < 60 * 12; ++tick) {
    group->Update(&world.level);
    for (GenericNpc* npc : npcs) {
      StepNpc(*npc);
      struck = struck || npc->gestureRequestA;
    }
    attackers = shooters = 0;
    for (AiGroupMember* m = group->members; m != nullptr; m = m->next) {
      attackers += m->role == AiGroup::RoleAttacker;
      shooters += m->role == AiGroup::RoleShooter;
    }
  }
  EXPECT_EQ(attackers, 2);
  EXPECT_EQ(shooters, 1);
  EXPECT_TRUE(struck) << "an attacker reached the Player and struck";
  for (AiGroupMember* m = group->members; m != nullptr; m = m->next) {
    EXPECT_EQ(m->agent->mode, AiMode::Attack);
    const ni::NiPoint3 at = m->agent->owner->GetTranslate();
    const float distance = std::hypot(at.x, at.z);
    if (m->role == AiGroup::RoleAttacker) {
      EXPECT_LT(distance, 9.0f);
    }
  }
  world.level.AiGroups.clear();
  world.level.AiTargets.clear();
  world.level.Player = nullptr;
}

}  // namespace
}  // namespace zov::game
