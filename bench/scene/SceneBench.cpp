// Building and releasing a 100,000-object tree, and gathering property and effect states
// over it. The allocation counter shows what a state pass allocates: only objects with
// properties or effects of their own get a new state; the rest share their parent's.
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "scene/NiDynamicEffectState.h"
#include "scene/NiGeometry.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"

namespace zov::ni {
namespace {

constexpr int kObjects = 100000;

// Breadth-first until kObjects objects exist: every node gets two child nodes and six
// geometries. One node in `propertyEvery` carries a material property of its own, one in
// `lightEvery` a light that lights its subtree.
NiPointer<NiNode> BuildTree(int propertyEvery, int lightEvery) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  std::vector<NiNode*> queue{root.Get()};
  int made = 1;
  int nodes = 0;
  for (std::size_t front = 0; made < kObjects; ++front) {
    NiNode* parent = queue[front];
    for (int i = 0; i < 8 && made < kObjects; ++i) {
      ++made;
      if (i >= 2) {
        parent->AttachChild(new NiTriShape);
        continue;
      }
      auto* node = new NiNode;
      ++nodes;
      if (propertyEvery && nodes % propertyEvery == 0) node->AttachProperty(new NiMaterialProperty);
      if (lightEvery && nodes % lightEvery == 0) {
        auto* light = new NiPointLight;
        ++made;
        node->AttachChild(light);
        node->AttachEffect(light);
      }
      parent->AttachChild(node);
      queue.push_back(node);
    }
  }
  return root;
}

void BM_BuildAndReleaseTree(benchmark::State& state) {
  for (auto _ : state) {
    NiPointer<NiNode> root = BuildTree(0, 0);
    benchmark::DoNotOptimize(root.Get());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildAndReleaseTree)->Unit(benchmark::kMillisecond);

void BM_UpdateProperties(benchmark::State& state) {
  const int propertyEvery = static_cast<int>(state.range(0));
  NiPointer<NiNode> root = BuildTree(propertyEvery, 0);
  root->UpdateProperties();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = zov::bench::AllocationCount();
    root->UpdateProperties();
    allocations = zov::bench::AllocationCount() - before;
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                                                 benchmark::Counter::kIsRate);
  state.counters["allocs/pass"] = static_cast<double>(allocations);
}
// 0: no object has properties; 100: one node in a hundred has a material.
BENCHMARK(BM_UpdateProperties)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_UpdateEffects(benchmark::State& state) {
  const int lightEvery = static_cast<int>(state.range(0));
  NiPointer<NiNode> root = BuildTree(0, lightEvery);
  root->UpdateEffects();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = zov::bench::AllocationCount();
    root->UpdateEffects();
    allocations = zov::bench::AllocationCount() - before;
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                                                 benchmark::Counter::kIsRate);
  state.counters["allocs/pass"] = static_cast<double>(allocations);
}
BENCHMARK(BM_UpdateEffects)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zov::ni
