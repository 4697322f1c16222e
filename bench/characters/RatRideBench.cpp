// The rodent ride's path build for one stage (a 499-node chain: 4,990 samples, the most a
// single stage can hold) and one ride tick on it. A stage that arrives mid-ride builds its
// path within the tick, so the build should stay far below the 16.7 ms tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "characters/RatRide.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RideFixtures.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace {

using namespace zov;

// A winding chain so that every sample runs through the full basis evaluation.
std::vector<ni::NiPoint3> WindingPoints(int n) {
  std::vector<ni::NiPoint3> points;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({t * 10.0f, std::sin(t * 0.1f) * 5.0f, std::cos(t * 0.07f) * 40.0f});
  }
  return points;
}

struct RideBench {
  RideBench() : def("rodent") {
    game::test::LoadAnimationNames();
    player = static_cast<game::Player*>(def.SpawnPlayer(level, &level, {}, ni::NiMatrix3(), nullptr));
    player->model = ni::NiNew<ni::NiNode>();
    stage = level.CreateStage("StageA");
    stage->Waypoints.push_back({{0, 0, 0}, 0.0f, "Start"});
    level.AiNets.push_back(fixtures::MakeChainNet("StageA", WindingPoints(499)));
  }
  game::LevelData level;
  game::PlayerDef def;
  game::Player* player = nullptr;
  game::Stage* stage = nullptr;
};

void BM_RatRideAddStage(benchmark::State& state) {
  RideBench bench;
  for (auto _ : state) {
    game::RatRide ride(&bench.level, bench.player);
    ride.active = true;
    ride.controlPoints.assign(500, ni::NiPoint3{});
    ride.AddStage(*bench.stage);
    benchmark::DoNotOptimize(ride.samples[4989]);
    if (ride.sampleCount != 4990) state.SkipWithError("the path did not build");
  }
}
BENCHMARK(BM_RatRideAddStage)->Unit(benchmark::kMicrosecond);

void BM_RatRideUpdate(benchmark::State& state) {
  RideBench bench;
  game::RatRide& ride = *bench.player->ratRide;
  ride.Start();
  ride.rideTimer = 3.0f;
  ni::NiPoint3 move;
  ni::NiMatrix3 rotation;
  float t = 0.0f;
  for (auto _ : state) {
    // Ride along the path's middle, where the nearest-sample search scans its full range.
    t = t >= 4000.0f ? 100.0f : t + 1.0f;
    bench.player->SetTranslate(ride.Sample(t, 0.0f));
    ride.param = t;
    bench.player->moveInput.x = 0.5f;
    ride.Update(move, rotation);
    benchmark::DoNotOptimize(move);
  }
}
BENCHMARK(BM_RatRideUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
