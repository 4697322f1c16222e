// The rodent's ride end to end: the synthetic level loaded for real with its ride pieces,
// the rodent in Vek's place at the start, and the Session ticking the level.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "scene/StreamService.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RodentRide.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Camera.h"
#include "world/CharBody.h"
#include "world/DefLibrary.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

float RatRideLevelDistanceXZ(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(RatRideLevelTest, TheRodentRidesStageAsPathSteersAndRespawnsAtStartAfterTheHazard) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.rodentRide = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  LevelLoadOptions load;
  load.readFile = files.MakeReader();
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", load, loaded)) << loaded.error;
  LevelData& level = *loaded.level;
  level.PhysicRef->enabled = true;
  ASSERT_NE(level.Player, nullptr);
  Stage* stageA = level.FindStage("StageA");
  ASSERT_NE(stageA, nullptr);
  const Waypoint* start = stageA->FindWaypoint("Start");
  ASSERT_NE(start, nullptr);
  const ni::NiPoint3 placed = level.Player->GetTranslate();
  delete level.Player;
  // The rodent's archive comes through the level's own file queue.
  auto* def = static_cast<CharacterDef*>(level.Defs->Add(CreateCharacterDef("rodent")));
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = loaded.ownService.get();
  RequestCharacterLoad(*def, level.Services);
  for (int i = 0; i < 100 && !loaded.ownService->IsIdle(); ++i) loaded.ownService->Pump();
  stream::CurrentService() = previous;
  ASSERT_TRUE(def->archiveDelivered);
  auto* rodent = dynamic_cast<Player*>(def->Spawn(level, &level, placed, ni::NiMatrix3(), "PLAYER"));
  ASSERT_NE(rodent, nullptr);
  ASSERT_EQ(rodent->characterType, 4u);
  ASSERT_NE(rodent->ratRide, nullptr);
  level.CameraRef->SetChaseTarget(rodent);
  RatRide& ride = *rodent->ratRide;
  input::Pad& pad = *level.Pads->pads[0];
  pad.present = true;
  for (input::Pad::Stick& stick : pad.sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;

  auto tick = [&] { loaded.session->Update(); };
  auto at = [&] { return rodent->GetTranslate(); };

  // The first tick starts the ride on StageA's path, and the start phase holds the rider
  // at the path's first point for a second.
  tick();
  ASSERT_TRUE(ride.active);
  EXPECT_EQ(ride.FindPath("StageA"), 0);
  EXPECT_EQ(ride.sampleCount, RatRide::kSamplesPerNode * fixtures::kRodentPathNodes);
  const ni::NiPoint3 first = ride.Sample(0.0f, 0.0f);
  EXPECT_EQ(first, (ni::NiPoint3{0.0f, 0.0f, fixtures::kRodentPathZ}));
  int ticks = 1;
  for (; ride.rideTimer < RatRide::kStartPhase && ticks < 120; ++ticks) {
    EXPECT_LT(RatRideLevelDistanceXZ(at(), first), 0.01f) << "held during the start phase, tick " << ticks;
    tick();
  }
  EXPECT_NEAR(ticks, 60, 1) << "the ride's first step ends the start phase";

  // Riding: each tick the ride steps one sample past the one nearest the rider, and the
  // rider runs one step along the path.
  for (int i = 0; i < 6; ++i) {
    ni::NiPoint3 nearest = at();
    float t = ride.param;
    ride.FindNearest(nearest, t, ride.lateral, 10.0f);
    const ni::NiPoint3 before = at();
    tick();
    EXPECT_FLOAT_EQ(ride.param, t + 1.0f) << "tick " << i;
    EXPECT_NEAR(at().x - before.x, ride.step, 0.01f) << "tick " << i;
    EXPECT_NEAR(at().z, fixtures::kRodentPathZ, 0.01f) << "on the path, tick " << i;
  }

  // The stick steers the rider off the path to the side; the memory of it fades once let go.
  pad.sticks[0].x = -1.0f / 1.3f;
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_NEAR(RatRide::SteeringMemory(), -0.25f * 1.5f * (1.0f + 0.75f + 0.5625f), 1e-4f);
  pad.sticks[0].x = 0.0f;
  tick();
  EXPECT_LT(at().z, fixtures::kRodentPathZ - 1.0f) << "steered to the right of the path";
  EXPECT_GT(RatRide::SteeringMemory(), -0.75f);

  // On the hazard strip the rider loses 100 health a second; one near death dies of it
  // (death kind 17), falls, and rides again from StageA's "Start".
  rodent->health = 3.0f;
  for (ticks = 0; rodent->health > 0.0f && ticks < 60; ++ticks) tick();
  ASSERT_LE(rodent->health, 0.0f) << "at " << at().x << ", " << at().z;
  EXPECT_EQ(rodent->deathKind, 17u);
  EXPECT_GE(at().x, fixtures::kRodentHazard.x0);
  EXPECT_LE(at().x, fixtures::kRodentHazard.x1);
  for (ticks = 0; rodent->health <= 0.0f && ticks < 120; ++ticks) tick();
  ASSERT_GT(rodent->health, 0.0f) << "respawned";
  EXPECT_LT(RatRideLevelDistanceXZ(at(), start->Position), 0.01f);
  EXPECT_LT(ride.rideTimer, RatRide::kStartPhase) << "the start phase runs again";
}

}  // namespace
}  // namespace zov::game
