// A level script directing the goon of the synthetic level through the AI natives: it selects
// the goon by name, gives it the stage's net and a Goto to a waypoint, and polls its state
// every tick while the goon walks there through the session's ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "effects/EffectDefFactory.h"
#include "gamedata/XbeImage.h"
#include "npcs/AiAgent.h"
#include "npcs/NpcKinds.h"
#include "scene/StreamService.h"
#include "script/natives/NativeContext.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/CharBody.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// A profile a level script hands an NPC it walks around: no targets sought.
std::vector<Arg> CalmProfileCells() {
  game::AiProfile profile;
  profile.autoTarget = 0;
  std::uint32_t words[26];
  std::memcpy(words, &profile, sizeof words);
  return std::vector<Arg>(std::begin(words), std::end(words));
}

TEST(AiNativesLevelTest, AScriptSendsTheGoonAlongTheStageNetToAWaypoint) {
  // The animation names of the process's default.xbe, unless another test loaded them.
  game::test::LoadAnimationNames();

  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 336, {S("GOON1")}, 0, 4);  // AISelect
  CallNative(b, 372, CalmProfileCells());   // AISetProfile: it looks for no targets
  CallNative(b, 342, {});                   // AIInstantCalm, whatever it saw before
  CallNative(b, 373, {S("yard")});          // AISetMap
  CallNative(b, 337, {1u});                 // the calm list
  CallNative(b, 338, {0u});                 // runs once
  CallNative(b, 350, {5.0f, 0.0f, -5.0f});  // AIAddCommandGoto to a point first
  CallNative(b, 351, {S("Start"), 1.0f});   // ... then to the waypoint, within 1
  const auto poll = b.Here();
  CallNative(b, 343, {}, 4, 4);             // AIGetState, every tick
  b.PushFloat(0.0f);
  b.Wait();
  b.Jump(poll);

  // The stage's net: 3 x 5 nodes 5 apart around the goon's place (0, 0, -10) and the
  // waypoint "Start" at the origin.
  fixtures::AiNetWriter net = fixtures::AiNetWriter::Grid(3, 5, 5.0f);
  for (fixtures::AiNetWriter::Node& node : net.nodes) {
    node.x -= 5.0f;
    node.z -= 15.0f;
  }
  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.aiNets["StageA"] = {net.ToStageBlob("yard")};
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Stage* stage = h.level().FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(h.level().FindAiNet("yard"), nullptr);
  stage->SpawnNamedInstance("goon1", true);
  ASSERT_EQ(h.level().GenericNpcs.size(), 1u);
  game::GenericNpc& goon = *h.level().GenericNpcs.front();
  // The level's Player starts on the waypoint: it steps aside, out of the goon's way.
  if (game::Player* player = h.level().Player) {
    const ni::NiPoint3 aside{40.0f, 1.0f, 40.0f};
    player->SetTranslate(aside);
    if (player->body) player->body->SetPosition(aside);
  }
  h.session().UpdateFrameObjects(game::TickLength);  // the goon's model comes with a drawn frame
  const ni::NiPoint3 goal = FindWaypointInStages(h.natives(), "Start")->Position;
  const ni::NiPoint3 start = goon.GetTranslate();
  ASSERT_GT(std::hypot(start.x - goal.x, start.z - goal.z), 5.0f);

  h.Tick();
  EXPECT_EQ(h.Global(0), 1u) << "the script found the goon";
  ASSERT_EQ(goon.aiAgent->List(1).count, 2);
  EXPECT_EQ(goon.aiAgent->Net(), h.level().FindAiNet("yard"));
  bool searched = false;
  int ticks = 1;
  for (; ticks < 600; ++ticks) {
    const ni::NiPoint3 at = goon.GetTranslate();
    if (std::hypot(at.x - goal.x, at.z - goal.z) < 1.5f) break;
    h.Tick();
    const game::AiNetNode* goalNode = goon.aiAgent->pathFinder.GoalNode;
    if (goalNode != nullptr && goalNode->Position == goal) searched = true;
    ASSERT_EQ(h.Global(4), static_cast<std::uint32_t>(game::AiMode::Calm)) << "tick " << ticks;
  }
  EXPECT_LT(ticks, 600) << "the goon never reached the waypoint";
  EXPECT_GT(ticks, 5) << "it walked, it did not jump there";
  EXPECT_TRUE(searched) << "the path was searched over the stage's net, toward the node at the waypoint";
}

// 6 x 5 nodes 5 apart, x -10..15 and z -15..5, around the goon at (0, 0, -10) and its goal
// kGoal. The row z = -5 is a wall but for its last node (x = 15): the net's way runs around
// it, the straight line runs through it.
const ni::NiPoint3 kGoal{0.0f, 0.0f, 5.0f};

fixtures::AiNetWriter NetWithAWall() {
  fixtures::AiNetWriter net = fixtures::AiNetWriter::Grid(6, 5, 5.0f);
  for (fixtures::AiNetWriter::Node& node : net.nodes) {
    node.x -= 10.0f;
    node.z -= 15.0f;
  }
  for (int i = 0; i < 5; ++i) net.Isolate(fixtures::AiNetWriter::At(6, i, 2));
  return net;
}

// The script's first lines: the goon takes the net "yard" and walks to kGoal.
void SendTheGoonToItsGoal(ScriptImageBuilder& b) {
  b.GlobalsSize(16);
  CallNative(b, 336, {S("GOON1")}, 0, 4);  // AISelect
  CallNative(b, 372, CalmProfileCells());   // AISetProfile
  CallNative(b, 342, {});                   // AIInstantCalm
  CallNative(b, 373, {S("yard")});          // AISetMap
  CallNative(b, 337, {1u});                 // the calm list
  CallNative(b, 338, {0u});                 // runs once
  CallNative(b, 350, {kGoal.x, kGoal.y, kGoal.z});  // AIAddCommandGoto
}

// What the goon's walk to kGoal showed.
struct GoonWalk {
  int ticks = 0;  // to arrive; the limit when it never did
  bool throughTheWall = false;
  // Where the goon stood when the script's flag in global 8 first read 1 (z 100: never).
  ni::NiPoint3 atTheFlag{0.0f, 0.0f, 100.0f};
};

constexpr int kWalkLimit = 900;

// The level's goon spawned, the Player out of the way, and the ticks of the walk.
GoonWalk WalkTheGoon(LevelScriptHarness& h) {
  GoonWalk walk;
  game::Stage* stage = h.level().FindStage("StageA");
  if (stage == nullptr) return walk;
  stage->SpawnNamedInstance("goon1", true);
  if (h.level().GenericNpcs.size() != 1u) return walk;
  game::GenericNpc& goon = *h.level().GenericNpcs.front();
  if (game::Player* player = h.level().Player) {
    const ni::NiPoint3 aside{-15.0f, 1.0f, 15.0f};
    player->SetTranslate(aside);
    if (player->body) player->body->SetPosition(aside);
  }
  h.session().UpdateFrameObjects(game::TickLength);
  const ni::NiPoint3 goal = kGoal;
  bool flagged = false;
  for (; walk.ticks < kWalkLimit; ++walk.ticks) {
    const ni::NiPoint3 before = goon.GetTranslate();
    // Arrived within the agent's arrival precision of 5.
    if (std::hypot(before.x - goal.x, before.z - goal.z) < 5.5f) break;
    h.Tick();
    const ni::NiPoint3 after = goon.GetTranslate();
    // The net's way crosses the wall's row near its gap, past x = 10 (within the node
    // precision of 5 the goon turns early for the next node); a straight line from the
    // start's side crosses it well before.
    if ((before.z + 5.0f) * (after.z + 5.0f) <= 0.0f && after.x < 7.5f) walk.throughTheWall = true;
    if (!flagged && h.Global(8) == 1u) {
      flagged = true;
      walk.atTheFlag = after;
    }
  }
  return walk;
}

// A script that names the goon's net again while the goon walks it: the goon plans again
// on it and still walks around the net's wall, never straight at its goal through it.
TEST(AiNativesLevelTest, TheNetNamedAgainMidWalkStillLeadsTheGoonAroundTheWall) {
  game::test::LoadAnimationNames();
  ScriptImageBuilder b;
  SendTheGoonToItsGoal(b);
  for (int i = 0; i < 15; ++i) WaitForNextTick(b);
  CallNative(b, 373, {S("yard")});  // AISetMap: the same net again
  b.PushInt(1);
  b.Pop(ScriptImageBuilder::kGlobals, 8);
  const auto idle = b.Here();
  WaitForNextTick(b);
  b.Jump(idle);

  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.crate = false;  // the way back along z = 0 runs where the crate stands
  options.aiNets["StageA"] = {NetWithAWall().ToStageBlob("yard")};
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  const GoonWalk walk = WalkTheGoon(h);
  EXPECT_LT(walk.ticks, kWalkLimit) << "the goon never reached its goal";
  EXPECT_LT(walk.atTheFlag.z, -7.5f) << "named again before the goon reached the wall's row";
  EXPECT_GT(std::hypot(walk.atTheFlag.x, walk.atTheFlag.z + 10.0f), 0.5f) << "under way when named again";
  EXPECT_FALSE(walk.throughTheWall) << "walked straight through the net's wall";
}

// A stage that streams out and back in finds its net and edge set in the level, once each,
// and the goon walks its net around the wall.
TEST(AiNativesLevelTest, AStageStreamedBackThreeTimesKeepsOneNetAndOneEdgeSet) {
  game::test::LoadAnimationNames();
  ScriptImageBuilder b;
  SendTheGoonToItsGoal(b);
  const auto idle = b.Here();
  WaitForNextTick(b);
  b.Jump(idle);

  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.crate = false;
  options.aiNets["StageA"] = {NetWithAWall().ToStageBlob("yard")};
  options.chainedStages = {"StageB"};
  options.aiNets["StageB"] = {fixtures::AiNetWriter::Chain(3, 5.0f).ToStageBlob("lane")};
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  auto count = [&](const char* name) {
    return std::count_if(level.AiNets.begin(), level.AiNets.end(),
                         [&](const std::shared_ptr<game::AiNet>& net) { return net->Name == name; });
  };
  stream::Service& files = *h.loaded().ownService;
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = &files;
  // StageA holds the copy's only edges: it streams out and back in too.
  for (int round = 0; round < 4; ++round) {
    for (const char* name : {"StageB", "StageA"}) {
      if (game::Stage* gone = level.FindStage(name)) level.RemoveStage(gone);
      level.CreateStage(name)->Request();
      for (int i = 0; i < 100 && !files.IsIdle(); ++i) files.Pump();
      ASSERT_TRUE(level.FindStage(name)->Loaded) << name << ", round " << round;
    }
    EXPECT_EQ(count("yard"), 1) << "round " << round;
    EXPECT_EQ(count("lane"), 1) << "round " << round;
    EXPECT_EQ(level.AiNets.size(), 2u) << "round " << round;
    EXPECT_EQ(level.EdgeSets.size(), 1u) << "round " << round;
  }
  stream::CurrentService() = previous;
  level.CurrentStage = level.FindStage("StageA");

  const GoonWalk walk = WalkTheGoon(h);
  EXPECT_LT(walk.ticks, kWalkLimit) << "the goon never reached its goal";
  EXPECT_FALSE(walk.throughTheWall) << "walked straight through the net's wall";
}

}  // namespace
}  // namespace zov::script::test
