#include "characters/RatRide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/GameGlobals.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/RideFixtures.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// A rodent on a level whose stages get their nets from the test.
struct RatRideRig {
  RatRideRig() : combat("rodent") {
    combat.player->model = ni::NiNew<ni::NiNode>();
    ride = combat.player->ratRide;
  }
  // A stage named `name` with its "Start" at `start` and the net.
  Stage& AddStage(const std::string& name, std::shared_ptr<AiNet> net, const ni::NiPoint3& start) {
    Stage* stage = combat.level.CreateStage(name);
    stage->Waypoints.push_back({start, 0.0f, "Start"});
    net->Name = name;
    combat.level.AiNets.push_back(std::move(net));
    return *stage;
  }
  // Starts the ride and runs it past its start phase.
  void StartRiding() {
    ride->Start();
    ride->rideTimer = 3.0f;  // past its start phase
  }
  void Tick(float stickX = 0.0f) {
    combat.player->moveInput.x = stickX;
    ni::NiPoint3 move;
    ni::NiMatrix3 rotation;
    ride->Update(move, rotation);
    lastMove = move;
  }

  test::CombatRig combat;
  RatRide* ride = nullptr;
  ni::NiPoint3 lastMove;
};

TEST(RatRideTest, FourNodesGiveFortySamplesOnAClampedQuadraticSpline) {
  RatRideRig rig;
  ASSERT_NE(rig.ride, nullptr) << "the rodent owns its ride";
  const std::vector<ni::NiPoint3> points{{0, 0, 0}, {10, 0, 0}, {20, 0, 10}, {30, 5, 10}};
  rig.AddStage("StageA", fixtures::MakeChainNet("", points), {-1, 0, 0});
  rig.ride->Start();
  RatRide& ride = *rig.ride;
  ASSERT_EQ(ride.sampleCount, 40);
  EXPECT_EQ(ride.pathStarts[0], 0);
  const std::int32_t expected[] = {0, 0, 0, 1, 2, 2, 2};
  for (int j = 0; j < 7; ++j) EXPECT_EQ(ride.knots[j], expected[j]) << j;
  EXPECT_EQ(ride.samples[0], points[0]);
  EXPECT_EQ(ride.samples[39], points[3]);
  // The curve keeps to the control polygon's hull: x never runs back.
  for (int k = 1; k < 40; ++k) EXPECT_GE(ride.samples[k].x, ride.samples[k - 1].x) << k;
  // The first path puts the rider on its first point, heading along it.
  EXPECT_EQ(rig.combat.player->GetTranslate(), points[0]);
  EXPECT_NEAR(ride.direction.x, 1.0f, 1e-3f);
}

TEST(RatRideTest, NetsThatDoNotFormAPlainChain) {
  struct Case {
    const char* what;
    std::vector<ni::NiPoint3> points;
    std::vector<std::vector<int>> links;
    int samples;  // 0: the stage gets no path
  };
  const std::vector<ni::NiPoint3> five = fixtures::PointsAlongX(5, 10.0f);
  const std::vector<Case> cases = {
      {"a ring never ends at a one-link node", five, {{1, 4}, {0, 2}, {1, 3}, {2, 4}, {3, 0}}, 50},
      {"a link that breaks off", five, {{1}, {0, 2}, {1, 77}, {}, {}}, 30},
      {"a negative link", five, {{1}, {0, -5}, {}, {}, {}}, 20},
      {"a lone node", {{0, 0, 0}}, {{}}, 0},
      {"two nodes", fixtures::PointsAlongX(2, 19.0f), {{1}, {0}}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RatRideRig rig;
    rig.AddStage("StageA", fixtures::MakeNet("", c.points, c.links), {0, 0, 0});
    rig.ride->Start();
    EXPECT_EQ(rig.ride->sampleCount, c.samples);
    EXPECT_EQ(rig.ride->pathNames.size(), c.samples == 0 ? 0u : 1u);
    if (c.samples == 0) continue;
    const int last = c.samples - 1;
    for (int k = 0; k <= last; ++k) {
      EXPECT_TRUE(std::isfinite(rig.ride->samples[k].x)) << k;
    }
    EXPECT_EQ(rig.ride->samples[0], c.points[0]);
  }
  // Two nodes ride the straight segment between them instead of sitting at the origin.
  RatRideRig rig;
  rig.AddStage("StageA", fixtures::MakeChainNet("", {{5, 1, 0}, {5, 1, 19}}), {5, 1, 0});
  rig.ride->Start();
  for (int k = 0; k < 20; ++k) {
    EXPECT_NEAR(rig.ride->samples[k].z, static_cast<float>(k), 1e-4f) << k;
    EXPECT_EQ(rig.ride->samples[k].x, 5.0f) << k;
  }
}

TEST(RatRideTest, PathsThatDoNotFitAreRefusedAndTheOthersStayWhole) {
  // 300 + 250 nodes would need 5500 samples: the second path gets none, and a third one of
  // 100 nodes still fits after the first.
  RatRideRig rig;
  rig.AddStage("Big", fixtures::MakeChainNet("", fixtures::PointsAlongX(300, 1.0f)), {});
  rig.AddStage("TooBig", fixtures::MakeChainNet("", fixtures::PointsAlongX(250, 1.0f, {0, 0, 50})), {0, 0, 50});
  rig.AddStage("Small", fixtures::MakeChainNet("", fixtures::PointsAlongX(100, 1.0f, {0, 0, 90})), {0, 0, 90});
  rig.ride->Start();
  EXPECT_EQ(rig.ride->sampleCount, 4000);
  EXPECT_EQ(rig.ride->FindPath("TooBig"), -1);
  ASSERT_EQ(rig.ride->FindPath("small"), 1);
  EXPECT_EQ(rig.ride->pathStarts[1], 3000);
  EXPECT_EQ(rig.ride->samples[3999], (ni::NiPoint3{99, 0, 90}));
  EXPECT_EQ(rig.ride->samples[2999], (ni::NiPoint3{299, 0, 0}));

  // The table holds 30 paths; a 31st stage rides on without one.
  RatRideRig many;
  for (int i = 0; i < 31; ++i) {
    const ni::NiPoint3 at{0, 0, 10.0f * static_cast<float>(i)};
    many.AddStage("S" + std::to_string(i), fixtures::MakeChainNet("", fixtures::PointsAlongX(3, 5.0f, at)), at);
  }
  many.ride->Start();
  EXPECT_EQ(many.ride->pathNames.size(), 30u);
  EXPECT_EQ(many.ride->sampleCount, 30 * 30);
  EXPECT_EQ(many.ride->FindPath("S30"), -1);
  // A stage that arrives again adds nothing.
  many.ride->AddStage(*many.combat.level.Stages[0]);
  EXPECT_EQ(many.ride->sampleCount, 30 * 30);
}

TEST(RatRideTest, SpeedScaleAdvancesSamplesPerTick) {
  RatRideRig rig;
  rig.AddStage("StageA", fixtures::MakeChainNet("", fixtures::PointsAlongX(10, 10.0f)), {});
  rig.StartRiding();
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    rig.ride->speedScale = scale;
    rig.combat.player->SetTranslate(rig.ride->Sample(20.0f, 0.0f));
    rig.ride->param = 20.0f;  // that far along its path
    rig.Tick();
    EXPECT_FLOAT_EQ(rig.ride->param, 20.0f + scale);
    // The move is a velocity: the unit direction to the point `scale` samples ahead, `scale`
    // units a tick.
    EXPECT_NEAR(std::hypot(rig.lastMove.x, rig.lastMove.z), scale / TickLength, 1e-2f);
    EXPECT_EQ(rig.lastMove.y, 0.0f);
  }
}

TEST(RatRideTest, SteeringMemoryStopsAtOneAndAHalf) {
  RatRideRig rig;
  rig.AddStage("StageA", fixtures::MakeChainNet("", fixtures::PointsAlongX(60, 10.0f)), {});
  rig.StartRiding();
  RatRide::SteeringMemory() = 0.0f;
  float memory = 0.0f;
  for (int i = 0; i < 120; ++i) {
    rig.combat.player->SetTranslate(rig.ride->Sample(5.0f, 0.0f));
    rig.ride->param = 5.0f;  // that far along its path
    rig.Tick(1.0f);
    EXPECT_LE(RatRide::SteeringMemory(), 1.5f) << i;
    EXPECT_GE(RatRide::SteeringMemory(), memory) << i;
    memory = RatRide::SteeringMemory();
  }
  EXPECT_NEAR(memory, 1.5f, 1e-3f);
  // The target lies 1.5 to the left of the path point ahead: the move heads for it.
  const ni::NiPoint3 toTarget = rig.ride->Sample(6.0f, 1.5f) - rig.ride->Sample(5.0f, 0.0f);
  const float side = rig.lastMove.z / std::hypot(rig.lastMove.x, rig.lastMove.z);
  EXPECT_NEAR(side, toTarget.z / std::hypot(toTarget.x, toTarget.z), 1e-4f);
  RatRide::SteeringMemory() = 0.0f;
}

TEST(RatRideTest, CameraPresetsWrapAndNegativesAreRefused) {
  RatRideRig rig;
  Camera& camera = *rig.combat.level.CameraRef;
  rig.ride->SetCameraPreset(13);
  EXPECT_EQ(camera.GetChaseHeight(), 8.037f);
  EXPECT_EQ(camera.GetChaseDistance(), 30.0f);
  rig.ride->SetCameraPreset(-3);
  EXPECT_EQ(camera.GetChaseHeight(), 8.037f);
  rig.ride->SetCameraPreset(9);
  EXPECT_EQ(camera.GetChaseDistance(), 31.6027f);
  // Starting sets the ride's own preset and look height.
  rig.ride->Start();
  EXPECT_EQ(camera.GetChaseHeight(), 18.3728f);
  EXPECT_EQ(camera.GetLookHeight(), 10.0f);
}

TEST(RatRideTest, StartPhaseHoldsTheRiderForOneSecond) {
  RatRideRig rig;
  rig.AddStage("StageA", fixtures::MakeChainNet("", fixtures::PointsAlongX(10, 10.0f)), {});
  rig.ride->Start();
  int startTicks = 0;
  for (int i = 0; i < 80; ++i) {
    rig.Tick();
    if (rig.ride->rideTimer < 1.0f) {
      ++startTicks;
      EXPECT_TRUE(rig.combat.player->IsRideStarting());
      EXPECT_EQ(rig.ride->param, 0.0f) << "the rider waits at its path's start";
    }
  }
  EXPECT_GE(startTicks, 59);
  EXPECT_LE(startTicks, 60);
  EXPECT_EQ(rig.ride->rideTimer, 3.0f);
  EXPECT_FALSE(rig.combat.player->IsRideStarting());
  // A respawn starts the phase again.
  rig.combat.player->ResetForRespawn();
  EXPECT_TRUE(rig.combat.player->IsRideStarting());
}

TEST(RatRideTest, HazardPatchesHurtOnlyWhenEveryContactIsOne) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> contacts;  // flag bytes of the first slots
    bool onBox;
    bool hurts;
  };
  for (const Case& c : {Case{"a hazard patch", {0x10}, false, true}, Case{"two of them", {0x11, 0x10}, false, true},
                        Case{"hazard beside floor", {0x10, 0x01}, false, false},
                        Case{"resting on a box", {0x10}, true, false}, Case{"no contact", {}, false, false}}) {
    SCOPED_TRACE(c.what);
    RatRideRig rig;
    rig.AddStage("StageA", fixtures::MakeChainNet("", fixtures::PointsAlongX(10, 10.0f)), {});
    rig.StartRiding();
    Player& player = *rig.combat.player;
    phys::CharBody& body = *player.body;
    std::fill(std::begin(body.contactFlagBytes), std::end(body.contactFlagBytes), phys::CharBody::kEmptySlot);
    std::copy(c.contacts.begin(), c.contacts.end(), body.contactFlagBytes);
    body.touchingBox = c.onBox;
    player.health = 2.0f;
    rig.Tick();
    EXPECT_EQ(player.health < 2.0f, c.hurts);
    if (!c.hurts) continue;
    EXPECT_NEAR(player.health, 2.0f - 100.0f * TickLength, 1e-5f);
    rig.Tick();
    EXPECT_LE(player.health, 0.0f);
    EXPECT_EQ(player.deathKind, 17u) << "killed by the hazard";
  }
}

// Random nets, with loops, broken links and links outside the net, never hang the path
// build or the ride, nor reach outside the sample buffers.
TEST(RatRideTest, RandomNetsNeverHangOrReadOutside) {
  std::mt19937 random(37);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    RatRideRig rig;
    std::uniform_int_distribution<int> nodeCount(1, 120);
    std::uniform_int_distribution<int> linkCount(0, 9);
    std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
    for (int s = 0; s < 4; ++s) {
      const int n = nodeCount(random);
      std::vector<ni::NiPoint3> points;
      std::vector<std::vector<int>> links(static_cast<std::size_t>(n));
      std::uniform_int_distribution<int> link(-3, n + 3);
      for (int i = 0; i < n; ++i) {
        points.push_back({coordinate(random), coordinate(random) * 0.1f, coordinate(random)});
        const int count = linkCount(random);
        for (int k = 0; k < count; ++k) links[static_cast<std::size_t>(i)].push_back(link(random));
      }
      rig.AddStage("S" + std::to_string(s), fixtures::MakeNet("", points, links), points.front());
    }
    rig.ride->Start();
    std::uniform_real_distribution<float> stick(-1.0f, 1.0f);
    for (int tick = 0; tick < 600; ++tick) {
      if (tick % 97 == 0) rig.ride->speedScale = stick(random) * 40.0f;
      rig.Tick(stick(random));
      ASSERT_TRUE(std::isfinite(rig.lastMove.x) && std::isfinite(rig.lastMove.z));
    }
    EXPECT_LT(rig.ride->sampleCount, RatRide::kMaxSamples);
  }
}

}  // namespace
}  // namespace zov::game
