// One rendered frame of the light manager: 256 sources and 128 holders, all in one
// camera view. Reports the time per frame and the allocations of a frame after the first.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/AllocationCounter.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "tests/fixtures/StandInPlayer.h"

namespace {

using namespace zov;

using BenchPlayer = fixtures::StandInPlayer;

void BM_LightManagerUpdate(benchmark::State& state) {
  game::LevelData level;
  BenchPlayer player;
  level.Player = &player;
  ni::NiPointer<ni::NiCamera> sceneCamera = ni::NiNew<ni::NiCamera>();
  sceneCamera->UpdateWorldTransform();  // at the origin, looking along +x
  level.CameraRef = std::make_shared<game::Camera>(&level);
  level.CameraRef->SetNiCamera(sceneCamera.Get());
  game::LightManager manager;

  // Sources spread over a 160 x 40 x 160 box ahead of the camera, of every kind a level
  // has: lamps, explosions, lasers, flickering lava lights and swaying liquid lights.
  const std::int32_t types[8] = {1, 1, 0, 11, 8, 2, 5, 12};
  std::vector<ni::NiPointer<game::LMSource>> sources(256);
  for (int i = 0; i < 256; ++i) {
    const ni::NiPoint3 at{static_cast<float>(5 + (i * 37) % 160), static_cast<float>((i * 11) % 40),
                          static_cast<float>((i * 53) % 160) - 80.0f};
    manager.AddSource(sources[static_cast<std::size_t>(i)], level, at, {1.0f, 0.8f, 0.6f},
                      10.0f + static_cast<float>(i % 7) * 5.0f, types[i % 8], true);
  }
  std::vector<ni::NiPointer<ni::NiNode>> nodes(128);
  std::vector<ni::NiPointer<game::LMTarget>> holders(128);
  for (int i = 0; i < 128; ++i) {
    ni::NiPointer<ni::NiNode>& node = nodes[static_cast<std::size_t>(i)];
    node = ni::NiNew<ni::NiNode>();
    node->local.translation = {static_cast<float>(10 + (i * 29) % 150), 0.0f, static_cast<float>((i * 41) % 150) - 75.0f};
    level.DynamicNode->AttachChild(node.Get());
    node->UpdateDownward(0.0f, true);
    manager.AddTarget(holders[static_cast<std::size_t>(i)], {0.0f, 2.0f, 0.0f}, node.Get());
  }
  manager.Update(level, 1.0f / 60.0f);  // the first frame makes the scene's holder

  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::AllocationCount();
    manager.Update(level, 1.0f / 60.0f);
    allocations = bench::AllocationCount() - before;
  }
  state.counters["allocs/frame"] = static_cast<double>(allocations);
}
BENCHMARK(BM_LightManagerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
