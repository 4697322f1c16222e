// Path search over a 32 x 32 grid net with 8 links a node: one whole search that fills the
// 200-record pool, and the search share of a tick of 100 agents each mid-search (one
// budgeted step of 11 expansions each).
#include <benchmark/benchmark.h>

#include <vector>

#include "npcs/AiPathFinder.h"

namespace {

using zov::game::AiNet;
using zov::game::AiNetNode;
using zov::game::AiPathFinder;

constexpr int kSide = 32;

// With `cutLast` no link leads to the last node, so a search toward it runs until the pool
// is full and the open heap empty.
AiNet GridNet(bool cutLast = false) {
  AiNet net;
  net.Nodes.resize(kSide * kSide);
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; ++x) {
      AiNetNode& node = net.Nodes[static_cast<std::size_t>(z * kSide + x)];
      node.Position = {10.0f * static_cast<float>(x), 0.0f, 10.0f * static_cast<float>(z)};
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, nz = z + dz;
          if ((dx == 0 && dz == 0) || nx < 0 || nx >= kSide || nz < 0 || nz >= kSide) continue;
          if (cutLast && nz * kSide + nx == kSide * kSide - 1) continue;
          node.Links[node.LinkCount++].Link = nz * kSide + nx;
        }
      }
    }
  }
  return net;
}

void BM_FullSearchFillsThePool(benchmark::State& state) {
  AiNet net = GridNet(true);
  AiPathFinder finder;
  finder.SetNet(&net);
  for (auto _ : state) {
    finder.Start(&net.Nodes.front(), &net.Nodes.back());
    bool stopped = false;
    benchmark::DoNotOptimize(finder.Find(stopped, -1));
  }
  state.counters["records"] = finder.UsedCount();
}
BENCHMARK(BM_FullSearchFillsThePool);

void BM_HundredAgentsOneBudgetedStep(benchmark::State& state) {
  AiNet net = GridNet();
  std::vector<AiPathFinder> finders(100);
  for (std::size_t i = 0; i < finders.size(); ++i) {
    finders[i].SetNet(&net);
    finders[i].Start(&net.Nodes[i * 7 % net.Nodes.size()], &net.Nodes[net.Nodes.size() - 1 - i * 5]);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < finders.size(); ++i) {
      bool stopped = false;
      benchmark::DoNotOptimize(finders[i].Find(stopped, 10));
      // A finished search starts over, so every agent stays mid-search.
      if (!stopped) {
        finders[i].Start(&net.Nodes[i * 7 % net.Nodes.size()], &net.Nodes[net.Nodes.size() - 1 - i * 5]);
      }
    }
  }
}
BENCHMARK(BM_HundredAgentsOneBudgetedStep);

}  // namespace
