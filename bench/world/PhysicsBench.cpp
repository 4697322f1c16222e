// One physics tick over the 100,000-triangle level of the BSP benchmarks, stood y up:
// character bodies running circles over the terrain and its loose triangles, and rigid
// boxes tumbling, landing and being thrown up again. The level scene has 16 characters and
// 32 boxes; the stress scenes 64 and 256 bodies in the same proportion. Reports the time
// of one Physic::Step, the bodies stepped per millisecond and the allocations per step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "base/GameGlobals.h"
#include "bench/AllocationCounter.h"
#include "bench/scene/BspBenchLevel.h"
#include "scene/NiBsp.h"
#include "scene/NiStream.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

namespace zov::phys {
namespace {

using ni::NiPoint3;

ni::NiBsp& GetLevel() {
  static ni::NiPointer<ni::NiBsp> level;
  if (!level) {
    const fixtures::BspSoup soup = bench::MakeBspBenchSoup(bench::BspBenchUp::kY);
    fixtures::NifWriter writer;
    fixtures::WriteBsp(writer, soup, 4, {}, {}, fixtures::BspTreeShape::kCost);
    const std::vector<std::uint8_t> bytes = writer.Finish({0});
    ni::NiStream stream;
    if (!stream.Load(bytes.data(), bytes.size())) std::abort();
    level = dynamic_cast<ni::NiBsp*>(stream.GetObjects().at(0).Get());
  }
  return *level;
}

struct Scene {
  Physic world;
  std::vector<std::unique_ptr<CharBody>> characters;
  std::vector<std::unique_ptr<CollisionBox>> boxes;
  std::vector<float> phases;
  int tick = 0;

  Scene(int characterCount, int boxCount) {
    world.enabled = true;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Bodies over a 120 x 120 square in the level's middle.
    auto groundPoint = [&](float above) {
      const float x = 340.0f + unit(rng) * 120.0f;
      const float z = 340.0f + unit(rng) * 120.0f;
      return NiPoint3{x, bench::BspBenchHeight(x, z) + above, z};
    };
    for (int i = 0; i < characterCount; ++i) {
      characters.push_back(std::make_unique<CharBody>(0.5f, 2.0f, 0.5f, &world));
      characters.back()->SetPosition(groundPoint(2.5f));
      phases.push_back(unit(rng) * 6.2831853f);
    }
    for (int i = 0; i < boxCount; ++i) {
      boxes.push_back(std::make_unique<CollisionBox>(0.4f + unit(rng) * 0.4f, 0.4f + unit(rng) * 0.4f,
                                                     0.4f + unit(rng) * 0.4f, 1.0f + unit(rng) * 3.0f, &world));
      boxes.back()->SetPosition(groundPoint(2.0f + unit(rng) * 6.0f));
    }
    for (int i = 0; i < 120; ++i) Step();
  }

  void Step() {
    // Each character runs a circle of about 25 units at 12 units per second; every two
    // seconds a box is thrown up again.
    const float t = float(tick) * game::TickLength;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const float heading = phases[i] + t * 0.5f;
      characters[i]->velocity.x = std::cos(heading) * 12.0f;
      characters[i]->velocity.z = std::sin(heading) * 12.0f;
      characters[i]->halveHorizontalVelocity = false;
    }
    if (!boxes.empty() && tick % 4 == 0) {
      CollisionBox& box = *boxes[std::size_t(tick / 4) % boxes.size()];
      if (box.IsAtRest()) box.SetVelocity({2.0f, 25.0f, -1.0f});
    }
    world.AddTime(game::TickLength);
    world.Step();
    ++tick;
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  GetLevel();
  const int bodies = int(state.range(0));
  const int characterCount = bodies / 3;
  Scene scene(characterCount, bodies - characterCount);
  const long long allocationsBefore = bench::AllocationCount();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.Step();
  const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const long long allocations = bench::AllocationCount() - allocationsBefore;
  const double steps = double(state.iterations());
  state.counters["allocs_per_step"] = double(allocations) / steps;
  state.counters["us_per_step"] = micros / steps;
  state.counters["bodies_per_ms"] = double(bodies) * steps / (micros / 1000.0);
}

// 48 bodies: 16 characters and 32 boxes; then the stress scenes.
BENCHMARK(BM_PhysicsStep)->Arg(48)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zov::phys
