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
#include "world/CollisionBox.h"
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

// The synthetic level loaded for real with its ride pieces, StageA's crates taken away (the
// ride crosses the bare floor), and the rodent spawned in Vek's place.
struct RodentOnTheLevel {
  RodentOnTheLevel() {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.rodentRide = true;
    files = fixtures::WriteTestLevel(options);
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = LoadLevel("TestLv", load, loaded);
    if (!ok) return;
    LevelData& level = *loaded.level;
    level.PhysicRef->enabled = true;
    stageA = level.FindStage("StageA");
    if (level.Player == nullptr || stageA == nullptr) return;
    test::RemoveStageObjects(*stageA, "Crate");
    const ni::NiPoint3 placed = level.Player->GetTranslate();
    delete level.Player;
    // The rodent's archive comes through the level's own file queue.
    auto* def = static_cast<CharacterDef*>(level.Defs->Add(CreateCharacterDef("rodent")));
    stream::Service* previous = stream::CurrentService();
    stream::CurrentService() = loaded.ownService.get();
    RequestCharacterLoad(*def, level.Services);
    for (int i = 0; i < 100 && !loaded.ownService->IsIdle(); ++i) loaded.ownService->Pump();
    stream::CurrentService() = previous;
    if (!def->archiveDelivered) return;
    rodent = dynamic_cast<Player*>(def->Spawn(level, &level, placed, ni::NiMatrix3(), "PLAYER"));
    if (rodent == nullptr || rodent->ratRide == nullptr) return;
    level.CameraRef->SetChaseTarget(rodent);
    pad = level.Pads->pads[0];
    pad->present = true;
    for (input::Pad::Stick& stick : pad->sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;
    // Every ride of the process shares the steering memory: an earlier test's steer would
    // carry over into this ride.
    RatRide::SteeringMemory() = 0.0f;
  }
  void Tick() { loaded.session->Update(); }
  ni::NiPoint3 At() const { return rodent->GetTranslate(); }

  fixtures::TestLevelFiles files;
  LoadedLevel loaded;
  bool ok = false;
  Stage* stageA = nullptr;
  Player* rodent = nullptr;
  input::Pad* pad = nullptr;
};

TEST(RatRideLevelTest, TheRodentRidesStageAsPathSteersAndRespawnsAtStartAfterTheHazard) {
  RodentOnTheLevel on;
  ASSERT_TRUE(on.ok) << on.loaded.error;
  ASSERT_NE(on.rodent, nullptr);
  ASSERT_EQ(on.rodent->characterType, 4u);
  const Waypoint* start = on.stageA->FindWaypoint("Start");
  ASSERT_NE(start, nullptr);
  Player* rodent = on.rodent;
  RatRide& ride = *rodent->ratRide;
  input::Pad& pad = *on.pad;
  auto tick = [&] { on.Tick(); };
  auto at = [&] { return on.At(); };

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


// A box beside the path before the hazard strip: the rider brushes it on the way, and the
// strip behind it hurts all the same.
TEST(RatRideLevelTest, AfterBrushingABoxTheHazardStillHurts) {
  RodentOnTheLevel on;
  ASSERT_TRUE(on.ok) << on.loaded.error;
  ASSERT_NE(on.rodent, nullptr);
  RatRide& ride = *on.rodent->ratRide;
  for (int ticks = 0; ride.rideTimer < RatRide::kStartPhase || ticks == 0; ++ticks) {
    ASSERT_LT(ticks, 120) << "the start phase never ended";
    on.Tick();
  }
  // A fixed 2 x 2 x 2 box at x = 4 whose side reaches 0.3 into the rider's way.
  const phys::CharBody& body = *on.rodent->body;
  std::unique_ptr<phys::CollisionBox> box = on.loaded.level->CreateCollisionBox(1.0f, 1.0f, 1.0f, 1.0f);
  box->fixed = true;
  box->SetPosition({4.0f, body.position.y, fixtures::kRodentPathZ - body.halfExtents.z - 1.0f + 0.3f});
  on.rodent->health = 3.0f;
  bool brushed = false;
  int ticks = 0;
  for (; on.rodent->health > 0.0f && ticks < 60; ++ticks) {
    on.Tick();
    if (on.At().x < fixtures::kRodentHazard.x0) brushed = brushed || body.touchingBox;
  }
  EXPECT_TRUE(brushed) << "the rider never touched the box";
  ASSERT_LE(on.rodent->health, 0.0f) << "at " << on.At().x << ", " << on.At().z;
  EXPECT_EQ(on.rodent->deathKind, 17u);
  EXPECT_GE(on.At().x, fixtures::kRodentHazard.x0);
}

}  // namespace
}  // namespace zov::game
