// A level script directing the goon of the synthetic level through the AI natives: it selects
// the goon by name, gives it the stage's net and a Goto to a waypoint, and polls its state
// every tick while the goon walks there through the session's ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "effects/EffectDefFactory.h"
#include "gamedata/XbeImage.h"
#include "npcs/AiAgent.h"
#include "npcs/NpcKinds.h"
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

}  // namespace
}  // namespace zov::script::test
