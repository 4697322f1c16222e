// Loading a scene file of about 5 MB and 20,000 objects from memory. Reports bytes and
// objects per second, and the allocations of one load per object read: each object
// costs its own allocation and those of its arrays, nothing more.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "tests/fixtures/NifSampleScene.h"

namespace {

void BM_LoadScene(benchmark::State& state) {
  zov::fixtures::NifSampleSceneOptions options;
  options.branches = 454;  // 454 x 44 + 12 objects
  options.verticesPerShape = 60;
  const std::vector<std::uint8_t> file = zov::fixtures::WriteNifSampleScene(options);
  long long objects = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = zov::bench::AllocationCount();
    zov::ni::NiStream stream;
    if (!stream.Load(file.data(), file.size())) state.SkipWithError("load failed");
    allocations = zov::bench::AllocationCount() - before;
    objects = static_cast<long long>(stream.GetObjects().size());
    state.PauseTiming();
    // Level code empties the sharing registries between levels the same way.
    zov::ni::NiSourceTexture::SetSharingEnabled(false);
    zov::ni::NiSourceTexture::SetSharingEnabled(true);
    zov::ni::NiPixelData::SetSharingEnabled(false);
    zov::ni::NiPixelData::SetSharingEnabled(true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(state.iterations() * objects);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["allocs_per_object"] = static_cast<double>(allocations) / objects;
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

}  // namespace
