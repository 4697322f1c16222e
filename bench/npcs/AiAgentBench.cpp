// A tick of 100 NPC agents walking over a 32 x 32 grid net with 8 links a node, each
// mid-search: MoveTo's budgeted step (11 expansions) plus its steering, whose avoidance
// scan looks at every other agent.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "characters/GenericNPCDef.h"
#include "npcs/AiAgent.h"
#include "npcs/GenericNpc.h"
#include "world/LevelData.h"

namespace {

using namespace zov::game;

constexpr int kSide = 32;

AiNet GridNet() {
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
          node.Links[node.LinkCount++].Link = nz * kSide + nx;
        }
      }
    }
  }
  return net;
}

void BM_HundredAgentsMoveTo(benchmark::State& state) {
  AiNet net = GridNet();
  LevelData level;
  GenericNPCDef def("grunt");
  std::vector<std::unique_ptr<GenericNpc>> npcs;
  std::vector<zov::ni::NiPoint3> goals;
  for (std::size_t i = 0; i < 100; ++i) {
    npcs.push_back(std::make_unique<GenericNpc>(level, def, zov::ni::NiPoint3{}, zov::ni::NiMatrix3()));
    AiAgent& agent = *npcs.back()->aiAgent;
    agent.SetNet(&net);
    agent.eye = net.Nodes[i * 7 % net.Nodes.size()].Position;
    agent.elapsed = 1.0f / 60.0f;
    goals.push_back(net.Nodes[net.Nodes.size() - 1 - i * 5].Position);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < npcs.size(); ++i) {
      AiAgent& agent = *npcs[i]->aiAgent;
      benchmark::DoNotOptimize(agent.MoveTo(goals[i]));
      // A finished search starts over, so every agent stays mid-search.
      if (agent.pathFinder.FoundPath != nullptr || agent.pathFinder.OpenCount() == 0) {
        agent.pathCursor = nullptr;
        agent.pathFinder.Start(agent.pathFinder.StartNode, agent.pathFinder.GoalNode);
      }
    }
  }
}
BENCHMARK(BM_HundredAgentsMoveTo);

}  // namespace
