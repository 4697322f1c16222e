// The walker end to end: the synthetic level loaded for real with the rides' pieces, Vek on
// the walker's own level, and the Session ticking the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "tests/characters/RideLevelKit.h"
#include "tests/fixtures/WalkerRide.h"
#include "world/CharBody.h"
#include "world/Physic.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {
namespace {

float WalkerLevelDistanceXZ(const ni::NiPoint3& a, const ni::NiPoint3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The turn between two facings about the vertical, radians.
float WalkerLevelTurn(const ni::NiMatrix3& a, const ni::NiMatrix3& b) {
  const float dot = a.m[0][0] * b.m[0][0] + a.m[2][0] * b.m[2][0];
  const float lengths = std::hypot(a.m[0][0], a.m[2][0]) * std::hypot(b.m[0][0], b.m[2][0]);
  return std::acos(std::clamp(dot / lengths, -1.0f, 1.0f));
}

TEST(ChickenWalkerLevelTest, VekWalksTheRouteIntoTheSecondStageFiresAndLeaves) {
  test::LoadAnimationNames();
  test::RideLevel t("level1-6");
  ASSERT_TRUE(t.loadedOk) << t.loaded.error;
  LevelData& level = t.Level();
  ASSERT_EQ(level.Stages.size(), 2u);
  EXPECT_EQ(level.Stages[1]->Name, fixtures::kWalkerSecondStage);
  ASSERT_NE(level.Player, nullptr);
  Player& vek = *level.Player;
  ASSERT_NE(vek.walker, nullptr) << "Vek on level1-6 gets the walker";
  ChickenWalker& walker = *vek.walker;
  // The cockpit came through the level's file queue with the level.
  ASSERT_TRUE(walker.cockpit);
  EXPECT_EQ(walker.sequences.size(), 15u);
  ASSERT_NE(walker.cameraNode, nullptr);
  ASSERT_TRUE(walker.walkerManager);
  ASSERT_TRUE(walker.joystickManager);
  const AiNet* route = level.FindAiNet("ChickenNet");
  const AiNet* second = level.FindAiNet("ChickenNet2");
  ASSERT_NE(route, nullptr);
  ASSERT_NE(second, nullptr);
  const float savedHealth = vek.health;
  input::Pad& pad = t.Pad();

  // The pad controls enter the walker at once: at ChickenStart, with the ride's health,
  // the cockpit on and the model hidden; the start-up holds it there for 2.5 s.
  t.Tick();
  ASSERT_TRUE(walker.active);
  const ni::NiPoint3 start{fixtures::kWalkerRoute[0][0], 0.0f, fixtures::kWalkerRoute[0][1]};
  EXPECT_LT(WalkerLevelDistanceXZ(vek.GetTranslate(), start), 1e-3f);
  EXPECT_EQ(vek.health, ChickenWalker::kRideHealth);
  EXPECT_EQ(walker.cockpit->GetParent(), vek.Node.Get());
  ASSERT_TRUE(vek.model);
  EXPECT_NE(vek.model->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(walker.net, route);
  int ticks = 1;
  for (; walker.state == ChickenWalker::kStartup && ticks < 300; ++ticks) {
    EXPECT_LT(WalkerLevelDistanceXZ(vek.GetTranslate(), start), 1e-3f) << "tick " << ticks;
    t.Tick();
  }
  EXPECT_NEAR(ticks, 150, 1);
  ASSERT_EQ(walker.state, ChickenWalker::kWalking);

  // On the first straight leg the stick swings the turret right, 0.02 rad a tick, and the
  // cockpit's stick mixes towards its right pose.
  const float yawBefore = walker.yawAim;
  pad.sticks[0].x = 1.0f;
  for (int i = 0; i < 10; ++i) t.Tick();
  pad.sticks[0].x = 0.0f;
  EXPECT_NEAR(walker.yawAim - yawBefore, 10 * 0.02f, 1e-4f);
  EXPECT_EQ(walker.mixSecond, walker.joystickIndices[5]) << "joystick_pointing_right";
  EXPECT_EQ(walker.currentNode, &route->Nodes[0]) << "still on the first leg";

  // The walk follows the route: past the branch (never its side arm, node 5), turning at
  // most 0.05 rad a tick and taking no step while it turns more than 0.005 (the body only
  // drifts on, half as far each tick), then from the dead end on into the second stage's
  // net until its own dead end, where it stands. The model stays hidden all along.
  std::vector<std::pair<int, long>> visited;
  auto where = [&] { return std::pair<int, long>{walker.netIndex, walker.currentNode - walker.net->Nodes.data()}; };
  visited.push_back(where());
  int turningTicks = 0;
  float lastStep = 0.0f;
  for (ticks = 0; walker.state != ChickenWalker::kStanding && ticks < 1200; ++ticks) {
    const ni::NiMatrix3 facing = vek.rotation;
    const ni::NiPoint3 at = vek.GetTranslate();
    t.Tick();
    const float turn = WalkerLevelTurn(facing, vek.rotation);
    const float step = WalkerLevelDistanceXZ(at, vek.GetTranslate());
    EXPECT_LE(turn, 0.05f + 1e-4f) << "tick " << ticks;
    if (turn > 0.0051f) {
      ++turningTicks;
      EXPECT_LE(step, 0.5f * lastStep + 1e-4f) << "no step while turning, tick " << ticks;
    }
    lastStep = step;
    if (where() != visited.back()) visited.push_back(where());
  }
  EXPECT_NE(vek.model->flags & ni::NiAVObject::kAppCulled, 0) << "hidden inside the walker";
  ASSERT_EQ(walker.state, ChickenWalker::kStanding) << "after " << ticks << " ticks";
  const std::vector<std::pair<int, long>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(walker.net, second);
  EXPECT_GT(turningTicks, 5) << "the route's bend at node 2 turns the walker in place";
  const ni::NiPoint3 last{fixtures::kWalkerSecondStart[0] + 2 * fixtures::kWalkerSecondSpacing, 0.0f,
                          fixtures::kWalkerSecondStart[1]};
  EXPECT_LE(WalkerLevelDistanceXZ(vek.GetTranslate(), last), walker.speed + 0.01f) << "stands in reach of the end";
  EXPECT_EQ(walker.cockpit->GetParent(), vek.Node.Get());

  // Fire: the A button shoots one laser for 25 energy, the X button one rocket of five.
  walker.energy = ChickenWalker::kMaxEnergy;
  const int lasers = t.Count("Chicken-Laser");
  pad.buttons[input::kButtonA].value = 1.0f;
  t.Tick();
  pad.buttons[input::kButtonA].value = 0.0f;
  EXPECT_EQ(t.Count("Chicken-Laser"), lasers + 1);
  EXPECT_NEAR(walker.energy, ChickenWalker::kMaxEnergy - ChickenWalker::kLaserCost + 100.0f / 60.0f, 1e-3f);
  ASSERT_EQ(walker.rockets, 5);
  const int objects = t.CountAll();
  pad.buttons[input::kButtonX].value = 1.0f;
  t.Tick();
  pad.buttons[input::kButtonX].value = 0.0f;
  EXPECT_EQ(walker.rockets, 4);
  EXPECT_EQ(t.CountAll(), objects + 1) << "the rocket flies";

  // Leaving hands the body back: the cockpit off, the model shown, the health before.
  walker.Deactivate();
  EXPECT_FALSE(walker.active);
  EXPECT_EQ(walker.cockpit->GetParent(), nullptr);
  EXPECT_EQ(vek.model->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(vek.health, savedHealth);
  EXPECT_EQ(vek.maxHealth, 100.0f);
  // On its own level the pad controls take it again at the next tick, back at the start.
  t.Tick();
  EXPECT_TRUE(walker.active);
  EXPECT_EQ(walker.state, ChickenWalker::kStartup);
  EXPECT_EQ(walker.net, route);
  // (The body still drifts on what is left of its last step.)
  EXPECT_LT(WalkerLevelDistanceXZ(vek.GetTranslate(), start), 0.05f);
  EXPECT_EQ(walker.cockpit->GetParent(), vek.Node.Get());
  EXPECT_NE(vek.model->flags & ni::NiAVObject::kAppCulled, 0);
}

// Three routes, one stage and one room each (StageA's in RoomA, the second stage's in RoomB,
// the third's in RoomC), streamed by the Session as the walker goes: each stage it leaves
// behind goes out of the level's list, and the next one is loaded ahead of it. The walker
// follows each route to its end and on into the next, whatever the list holds; left and
// entered again in the second stage's room (StageA gone), it takes up the second route there.
TEST(ChickenWalkerLevelTest, TheRoutesHoldWhileTheStagesBehindStreamOut) {
  test::LoadAnimationNames();
  constexpr float kThirdStart[2] = {80.0f, 7.0f};
  test::RideLevel t("level1-6", [&](fixtures::TestLevelOptions& options) {
    options.stageRooms = true;
    options.chainedStages = {"WalkerStage3"};
    options.replaceFiles["Levels\\level1-6\\WalkerStage3.nif"] =
        fixtures::WalkerRouteStage(2, kThirdStart, "", "RoomC", fixtures::kWalkerSecondStage);
  });
  ASSERT_TRUE(t.loadedOk) << t.loaded.error;
  LevelData& level = t.Level();
  ASSERT_NE(level.Player, nullptr);
  ASSERT_NE(level.Player->walker, nullptr);
  ChickenWalker& walker = *level.Player->walker;
  const AiNet* nets[3] = {level.FindAiNet("ChickenNet"), level.FindAiNet("ChickenNet2"), nullptr};
  ASSERT_NE(nets[0], nullptr);
  ASSERT_NE(nets[1], nullptr);

  std::vector<std::pair<int, long>> visited;
  auto where = [&] {
    const long node = walker.net != nullptr && walker.currentNode != nullptr ? walker.currentNode - walker.net->Nodes.data() : -1;
    return std::pair<int, long>{walker.netIndex, node};
  };
  bool firstStageWentOut = false;
  bool reentered = false;
  int standing = 0;
  int ticks = 0;
  for (; ticks < 3000; ++ticks) {
    t.Frame();
    if (!walker.active) continue;
    if (nets[2] == nullptr) nets[2] = level.FindAiNet("ChickenNet3");
    if (level.FindStage("StageA") == nullptr) firstStageWentOut = true;
    if (visited.empty() || where() != visited.back()) visited.push_back(where());
    // At the second route's second node, StageA gone: the script takes Vek out of the walker,
    // and the pad controls put him back in at the next tick, where he is.
    const ni::NiPoint3 secondNode{fixtures::kWalkerSecondStart[0] + fixtures::kWalkerSecondSpacing, 0.0f,
                                  fixtures::kWalkerSecondStart[1]};
    if (!reentered && firstStageWentOut && where() == std::pair<int, long>{1, 1} &&
        WalkerLevelDistanceXZ(level.Player->GetTranslate(), secondNode) < 2.0f) {
      reentered = true;
      walker.Deactivate();
      t.Frame();
      ASSERT_TRUE(walker.active);
      EXPECT_EQ(walker.net, nets[1]) << "the route of the room's own stage";
      EXPECT_EQ(walker.netIndex, 1);
    }
    // A route's end may wait a moment for the next stage to load; a second there is for good.
    standing = walker.state == ChickenWalker::kStanding ? standing + 1 : 0;
    if (standing == 60) break;
  }
  EXPECT_TRUE(firstStageWentOut) << "StageA streams out behind the walker";
  EXPECT_TRUE(reentered);
  ASSERT_EQ(walker.state, ChickenWalker::kStanding) << "after " << ticks << " ticks";
  const std::vector<std::pair<int, long>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0},
                                                      {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(visited, expected);
  ASSERT_NE(nets[2], nullptr);
  EXPECT_EQ(walker.net, nets[2]) << "the third route walked to its end";
}

// The walker keeps its rider's body out of the other bodies for the whole ride: a body that
// stands half a unit into the walker's box is neither shoved nor shoves, tick after tick
// (the character tick's clear of the flag no longer undoes the entry's set from the ride's
// second tick on), across a quick load in the ride; leaving the walker clears the flag. Nor
// does the Player's movement give the body back the gravity the walker's tick took.
TEST(ChickenWalkerLevelTest, TheWalkerHoldsItsRidersBodyApartFromOtherBodiesForTheWholeRide) {
  test::LoadAnimationNames();
  test::RideLevel t("level1-6");
  ASSERT_TRUE(t.loadedOk) << t.loaded.error;
  LevelData& level = t.Level();
  ASSERT_NE(level.Player, nullptr);
  Player& vek = *level.Player;
  ASSERT_NE(vek.walker, nullptr);
  ChickenWalker& walker = *vek.walker;
  ASSERT_TRUE(vek.body);
  t.Tick();
  ASSERT_TRUE(walker.active);
  ASSERT_EQ(walker.state, ChickenWalker::kStartup) << "the start-up holds the walker still";
  EXPECT_TRUE(vek.body->excludeOwnerModel);

  // Another character's body beside the walker, half a unit into its box. The level has no
  // character there: the bare body stands in for one, as the pair test reads only the
  // bodies. It floats (no gravity), so only a push moves it.
  const phys::CharBody& rider = *vek.body;
  phys::CharBody other(1.0f, 1.0f, 1.0f, level.PhysicRef.get());
  other.gravity = {};
  const ni::NiPoint3 beside{rider.position.x + rider.halfExtents.x + other.halfExtents.x - 0.5f, rider.position.y,
                            rider.position.z};
  other.SetPosition(beside);

  // Each tick of the start-up (and one quick load in it, at tick 40): the flag stands and
  // neither body moves sideways.
  std::string pushes;
  for (int tick = 1; tick <= 100; ++tick) {
    if (tick == 40) level.QuickLoad();  // the Player's respawn road; the ride goes on
    const float riderX = vek.body->position.x;
    const float otherX = other.position.x;
    t.Tick();
    ASSERT_EQ(walker.state, ChickenWalker::kStartup) << "tick " << tick;
    // The walker carries its rider at its height, without gravity.
    ASSERT_NE(walker.currentNode, nullptr);
    EXPECT_NEAR(vek.GetTranslate().y, walker.currentNode->Position.y + 15.0f, 1e-4f) << "tick " << tick;
    EXPECT_EQ(vek.body->gravity.y, 0.0f) << "tick " << tick;
    const float pushed = other.position.x - otherX;
    const float shoved = riderX - vek.body->position.x;
    if (!vek.body->excludeOwnerModel || std::fabs(pushed) > 1e-4f || std::fabs(shoved) > 1e-4f) {
      pushes += "tick " + std::to_string(tick) + ": flag " + std::to_string(vek.body->excludeOwnerModel) +
                ", pushed " + std::to_string(pushed) + ", shoved " + std::to_string(shoved) + "\n";
      if (pushes.size() > 400) break;
    }
  }
  EXPECT_EQ(pushes, "");
  EXPECT_NEAR(other.position.x, beside.x, 1e-4f);

  // Leaving the walker ends the hold at once (on this level the next tick enters again).
  walker.Deactivate();
  EXPECT_FALSE(vek.body->excludeOwnerModel);
}

}  // namespace
}  // namespace zov::game
