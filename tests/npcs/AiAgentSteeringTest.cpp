// The agent's movement: turning, straight steering with avoidance, path following over a
// net, goal adjustment against level geometry, and the Player's scripted walking.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <numbers>

#include "npcs/AiAgent.h"
#include "scene/NiBsp.h"
#include "scene/NiStream.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/BspWriter.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"

namespace zov::game {
namespace {

using fixtures::AiNetWriter;
using test::NpcWorld;

struct AiSteeringTest : ::testing::Test {
  // An NPC's agent standing with its eye at `eye`, facing +x (side +z).
  AiAgent& AgentAt(const ni::NiPoint3& eye, const char* name = nullptr) {
    GenericNpc& npc = world.Spawn(def, name);
    AiAgent& agent = *npc.aiAgent;
    agent.eye = eye;
    agent.forward = {1, 0, 0};
    agent.side = {0, 0, 1};
    agent.elapsed = TickLength;
    return agent;
  }

  NpcWorld world{true};
  GenericNPCDef& def = world.Def("grunt");  // rotspeed 2
};

TEST_F(AiSteeringTest, TurnRequestsStayFiniteAndWithinOne) {
  const float kHalfPi = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* name;
    ni::NiPoint3 direction;
    float elapsed, rotSpeed;
    float request, angle;
  } cases[] = {
      {"facing it", {1, 0, 0}, TickLength, 2, 0, 0},
      {"within 0.001 of facing counts as facing", {std::cos(0.04f), 0, std::sin(0.04f)}, TickLength, 2, 0, 0},
      {"a small turn to the side", {std::cos(0.1f), 0, std::sin(0.1f)}, TickLength, 20, 0.3f, 0.1f},
      {"a quarter turn is clamped", {0, 0, 1}, TickLength, 2, 1, kHalfPi},
      {"the other side", {0, 0, -1}, TickLength, 2, -1, kHalfPi},
      {"no time passed", {std::cos(0.1f), 0, std::sin(0.1f)}, 0, 2, 1, 0.1f},
      {"no turning speed", {std::cos(0.1f), 0, -std::sin(0.1f)}, TickLength, 0, -1, 0.1f},
      {"straight up: no heading to turn by", {0.9f, 0.43589f, 0}, 0, 0, 0, 0},
  };
  AiAgent& agent = AgentAt({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def.rotSpeed = c.rotSpeed;
    agent.elapsed = c.elapsed;
    agent.owner->moveInput.z = 99;
    EXPECT_NEAR(agent.TurnTowardDirection(c.direction), c.angle, 1e-4f);
    EXPECT_NEAR(agent.owner->moveInput.z, c.request, 1e-3f);
  }
  // Omniscient agents and agents that may not turn write nothing.
  agent.profile.omniscient = 1;
  agent.owner->moveInput.z = 5;
  EXPECT_EQ(agent.TurnTowardDirection({0, 0, 1}), 0.0f);
  EXPECT_EQ(agent.owner->moveInput.z, 5.0f);
}

TEST_F(AiSteeringTest, StraightSteeringEndsWithinOneUnitWithoutANet) {
  AiAgent& agent = AgentAt({0, 5, 0});
  AiCommand go;
  go.kind = AiCommandKind::Goto;
  go.point = {0.9f, 50, 0.3f};  // far above, but within 1 unit horizontally
  go.value = 0.0f;              // the precision plays no part without a net
  agent.current = go;
  EXPECT_FALSE(agent.Process());
  EXPECT_EQ(agent.current.kind, AiCommandKind::Done);
  EXPECT_FLOAT_EQ(agent.npcOwner->steeringWord, 45.0f);

  go.point = {20, 5, 0};
  agent.current = go;
  EXPECT_TRUE(agent.Process());
  EXPECT_EQ(agent.current.kind, AiCommandKind::Goto);
  EXPECT_FLOAT_EQ(agent.owner->moveInput.y, 1.0f);  // facing it: full speed

  agent.profile.canMove = 0;
  EXPECT_EQ(agent.MoveTo({20, 5, 0}), 0.0f);
}

TEST_F(AiSteeringTest, AgentsGiveWayToOneStandingAhead) {
  AiAgent& agent = AgentAt({0, 5, 0});
  AiAgent& ahead = AgentAt({2, 5, 0});
  (void)ahead;
  // The goal within 8 units: it stops, and callers take that as arrived.
  EXPECT_EQ(agent.SteerToward({6, 5, 0}), 0.0f);
  EXPECT_FLOAT_EQ(agent.owner->moveInput.y, 0.0f);
  EXPECT_NEAR(agent.avoidanceTimer, 1.0f - TickLength, 1e-6f);
  // Further away it sidesteps: full speed, turning toward its side.
  agent.avoidanceTimer = 0;
  EXPECT_EQ(agent.SteerToward({30, 5, 0}), FLT_MAX);
  EXPECT_FLOAT_EQ(agent.owner->moveInput.y, 1.0f);
  EXPECT_GT(agent.owner->moveInput.z, 0.0f);
  EXPECT_FLOAT_EQ(agent.avoidanceTimer, 1.0f);
  // The other one off to the side does not count; the timer runs down.
  ahead.eye = {2, 5, 3};
  EXPECT_EQ(agent.SteerToward({30, 5, 0}), FLT_MAX);
  EXPECT_NEAR(agent.avoidanceTimer, 1.0f - TickLength, 1e-6f);
  agent.avoidanceTimer = 0;
  EXPECT_FLOAT_EQ(agent.SteerToward({30, 5, 0}), 30.0f);
}

TEST_F(AiSteeringTest, ScriptedPlayerWalksAtHalfStickUnlessRunning) {
  fixtures::StandInPlayer player;
  ASSERT_NE(player.aiAgent, nullptr);
  AiAgent& agent = *player.aiAgent;
  EXPECT_EQ(agent.playerOwner, &player);
  agent.eye = {};
  for (bool run : {false, true}) {
    agent.run = run;
    EXPECT_FLOAT_EQ(agent.SteerToward({0, 0, 30}), 30.0f);
    // No camera: the identity frame; +z is the stick's side axis.
    EXPECT_FLOAT_EQ(player.moveInput.y, 0.0f);
    EXPECT_FLOAT_EQ(player.moveInput.x, run ? 1.0f : 0.5f);
  }
}

TEST_F(AiSteeringTest, PathFollowingOverANet) {
  // A 5 x 1 chain 10 apart; the agent at node 0, the goal at node 4.
  AiNet net = AiNetWriter::Chain(5, 10).ToNet("chain");
  AiAgent& agent = AgentAt({0, 0, 0});
  agent.SetNet(&net);
  EXPECT_EQ(agent.MoveTo({40, 0, 0}), FLT_MAX);
  ASSERT_NE(agent.pathCursor, nullptr);
  // Standing on node 0 (within the node precision) moves the cursor to node 1.
  EXPECT_EQ(agent.pathCursor->Node, &net.Nodes[1]);
  // A new goal point with the same start and goal nodes keeps the path and the cursor.
  const PathRecord* path = agent.pathFinder.FoundPath;
  EXPECT_EQ(agent.MoveTo({41, 0, 0}), FLT_MAX);
  EXPECT_EQ(agent.pathFinder.FoundPath, path);
  EXPECT_EQ(agent.pathCursor->Node, &net.Nodes[1]);
  agent.eye = {10, 0, 0};
  agent.MoveTo({41, 0, 0});
  EXPECT_EQ(agent.pathCursor->Node, &net.Nodes[2]);
  agent.eye = {40, 0, 0};
  agent.pathCursor = agent.pathFinder.FoundPath;
  while (agent.pathCursor->Parent != nullptr) agent.pathCursor = agent.pathCursor->Parent;
  // The last record steers at the adjusted goal with the arrival precision: 0 never arrives.
  agent.arrivalPrecision = 0;
  EXPECT_EQ(agent.MoveTo({41, 0, 0}), FLT_MAX);
  agent.arrivalPrecision = 5;
  EXPECT_EQ(agent.MoveTo({41, 0, 0}), 0.0f);
}

// Planning starts with the first goal, whatever point it is (the origin included), and again
// whenever the net is set, also to the net the agent has and toward the goal it had.
TEST_F(AiSteeringTest, TheFirstGoalAndEverySetNetBringAPlan) {
  AiNet net = AiNetWriter::Chain(5, 10).ToNet("chain");
  AiAgent& agent = AgentAt({40, 0, 0});
  agent.SetNet(&net);
  const ni::NiPoint3 origin{0, 0, 0};
  for (int set = 0; set < 3; ++set) {
    EXPECT_EQ(agent.MoveTo(origin), FLT_MAX) << "set " << set;
    EXPECT_EQ(agent.pathFinder.GoalNode, &net.Nodes[0]) << "set " << set;
    ASSERT_NE(agent.pathCursor, nullptr) << "set " << set;
    EXPECT_EQ(agent.pathCursor->Node, &net.Nodes[3]) << "walks the net, set " << set;
    agent.SetNet(&net);
    EXPECT_EQ(agent.pathCursor, nullptr);
  }
}

TEST_F(AiSteeringTest, AGoalAtTheStartNodeIsASingleRecordPath) {
  AiNet net = AiNetWriter::Grid(3, 3, 10).ToNet("grid");
  AiAgent& agent = AgentAt({13, 0, 10});
  agent.SetNet(&net);
  agent.arrivalPrecision = 1;
  EXPECT_EQ(agent.MoveTo({12, 0, 12}), FLT_MAX);
  ASSERT_NE(agent.pathCursor, nullptr);
  EXPECT_EQ(agent.pathCursor->Node, &net.Nodes[4]);
  EXPECT_EQ(agent.pathCursor->Parent, nullptr);
  // Without level geometry under it the goal falls back to the node.
  EXPECT_FLOAT_EQ(agent.adjustedGoal.x, 10.0f);
  EXPECT_FLOAT_EQ(agent.adjustedGoal.z, 10.0f);
  agent.arrivalPrecision = 5;
  EXPECT_EQ(agent.MoveTo({12, 0, 12}), 0.0f);
}

// A floor at y 0 over x in [-5, 40], z in [-5, 5] whose cells between the given x bounds
// are holes (flag 0x4).
ni::NiPointer<ni::NiBsp> FloorWithHoles(const std::vector<std::pair<float, float>>& holes, bool wall) {
  fixtures::BspSoup soup;
  auto quad = [&soup](float x0, float x1, std::uint32_t flags) {
    const std::uint32_t base = static_cast<std::uint32_t>(soup.vertices.size() / 3);
    for (float v : {x0, 0.0f, -5.0f, x1, 0.0f, -5.0f, x1, 0.0f, 5.0f, x0, 0.0f, 5.0f}) soup.vertices.push_back(v);
    for (std::uint32_t c : {0u, 3u, 2u, 0u, 2u, 1u}) soup.corners.push_back(base + c);
    soup.flags.push_back(flags);
    soup.flags.push_back(flags);
  };
  float x = -5;
  for (const auto& [from, to] : holes) {
    quad(x, from, 0);
    quad(from, to, 0x4);
    x = to;
  }
  quad(x, 40, 0);
  if (wall) {  // upright at x = 1, y 0..20
    const std::uint32_t base = static_cast<std::uint32_t>(soup.vertices.size() / 3);
    for (float v : {1.0f, 0.0f, -5.0f, 1.0f, 20.0f, -5.0f, 1.0f, 20.0f, 5.0f, 1.0f, 0.0f, 5.0f}) soup.vertices.push_back(v);
    for (std::uint32_t c : {0u, 1u, 2u, 0u, 2u, 3u}) soup.corners.push_back(base + c);
    soup.flags.push_back(0);
    soup.flags.push_back(0);
  }
  fixtures::NifWriter writer;
  fixtures::WriteBsp(writer, soup, 4);
  const std::vector<std::uint8_t> bytes = writer.Finish({0});
  ni::NiStream stream;
  EXPECT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
  return ni::NiPointer<ni::NiBsp>(dynamic_cast<ni::NiBsp*>(stream.GetObjects().at(0).Get()));
}

TEST_F(AiSteeringTest, AGoalOffTheNetIsPulledToStandableGroundNearItsNode) {
  AiNet net;
  net.Nodes.resize(1);  // one node at the origin
  AiAgent& agent = AgentAt({});
  agent.SetNet(&net);
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> holes;
    bool wall;
    float x;
  } cases[] = {
      {"solid ground: 10 units toward the goal", {}, false, 10},
      {"a hole at 10: halved to 5", {{9, 11}}, false, 5},
      {"holes at 10 and 5: 2.5", {{9, 11}, {4.5f, 5.5f}}, false, 2.5f},
      {"holes at 10, 5 and 2.5: the node", {{2, 3}, {4.5f, 5.5f}, {9, 11}}, false, 0},
      {"a wall between: the node", {}, true, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::sort(c.holes.begin(), c.holes.end());
    ni::NiPointer<ni::NiBsp> floor = FloorWithHoles(c.holes, c.wall);
    const ni::NiPoint3 adjusted = agent.AdjustGoal({30, 0, 0}, nullptr);
    EXPECT_FLOAT_EQ(adjusted.x, c.x);
    EXPECT_FLOAT_EQ(adjusted.y, 0.0f);
    EXPECT_FLOAT_EQ(adjusted.z, 0.0f);
  }
  // A goal near the node is kept as it is, when the ground is there.
  ni::NiPointer<ni::NiBsp> floor = FloorWithHoles({}, false);
  EXPECT_FLOAT_EQ(agent.AdjustGoal({3, 0, 1}, nullptr).x, 3.0f);
}

TEST_F(AiSteeringTest, MoveDirectionTurnsByTheRequestForOneTick) {
  GenericNpc& npc = world.Spawn(def);
  npc.moveInput = {0.0f, 0.6f, 1.0f};
  ni::NiPoint3 dir;
  ni::NiMatrix3 rotation;
  EXPECT_FLOAT_EQ(npc.ComputeMoveDirection(dir, rotation), 0.6f);
  const float a = def.rotSpeed * TickLength;
  EXPECT_NEAR(rotation.m[0][0], std::cos(a), 1e-6f);
  EXPECT_NEAR(rotation.m[2][0], std::sin(a), 1e-6f);
  EXPECT_NEAR(dir.x, std::cos(a), 1e-6f);
  EXPECT_NEAR(dir.z, std::sin(a), 1e-6f);
}

}  // namespace
}  // namespace zov::game
