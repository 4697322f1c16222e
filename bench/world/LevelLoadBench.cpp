// Loading the synthetic level TestLv without a host, from its in-memory files: the whole
// load (script, scenes, Defs, dialogue, StageA with its set-up), and StageA's file alone,
// parsed and set up over an already loaded level. Reports the time and the allocations.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/AllocationCounter.h"
#include "scene/NiStream.h"
#include "tests/fixtures/TestLevel.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Stage.h"

namespace {

using namespace zov;

void BM_LoadTestLv(benchmark::State& state) {
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  long long allocations = 0;
  for (auto _ : state) {
    game::LevelLoadOptions options;
    options.readFile = files.MakeReader();
    const long long before = bench::AllocationCount();
    auto loaded = std::make_unique<game::LoadedLevel>();
    if (!game::LoadLevel("TestLv", options, *loaded)) state.SkipWithError("TestLv did not load");
    allocations += bench::AllocationCount() - before;
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["allocs/load"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_LoadTestLv)->Unit(benchmark::kMillisecond);

void BM_SetUpStageA(benchmark::State& state) {
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  game::LevelLoadOptions options;
  options.readFile = files.MakeReader();
  game::LoadedLevel loaded;
  game::LoadLevel("TestLv", options, loaded);
  const std::vector<std::uint8_t>& file = *files.Find("Levels\\TestLv\\StageA.nif");
  game::LevelData& level = *loaded.level;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::AllocationCount();
    ni::NiStream stream;
    stream.Load(file.data(), file.size());
    game::Stage* stage = level.CreateStage("Bench");
    stage->SetupScene(stream, &loaded.animations);
    allocations += bench::AllocationCount() - before;
    state.PauseTiming();
    level.RemoveStage(stage);
    state.ResumeTiming();
  }
  state.counters["allocs/setup"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_SetUpStageA)->Unit(benchmark::kMicrosecond);

}  // namespace
