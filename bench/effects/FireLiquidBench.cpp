// One tick of a 256-flame fire circle (radius 3, 16 flames per column, every flame
// started), and one drawn frame's colour and wave animation of a 128 x 128 (16,384-vertex)
// lava surface with a wave height, without a renderer. Goals on one core: 20 us per tick
// and 0.3 ms per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/EffectDefs.h"
#include "effects/FireCircle.h"
#include "effects/FireDef.h"
#include "effects/Liquid.h"
#include "scene/NiSourceTexture.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace {

using namespace zov;

void BM_FireCircleTick(benchmark::State& state) {
  game::SeedRandom(1);
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  auto owned = std::make_unique<game::FireCircleDef>("effect_FireCircle");
  owned->SetUpDefaults(&level);
  game::FireCircleDef* def = owned.get();
  library.Add(std::move(owned));
  auto* circle = static_cast<game::FireCircle*>(def->Spawn(level, nullptr, {}, ni::NiMatrix3::Identity(), nullptr));
  for (game::FireFlame& flame : circle->Flames) flame.age = 0.0f;  // all burning
  for (auto _ : state) {
    circle->Update();
    benchmark::DoNotOptimize(circle->Flames.front().node->local.translation);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(circle->Flames.size()));
}
BENCHMARK(BM_FireCircleTick);

void BM_LavaSurfaceFrame(benchmark::State& state) {
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  auto owned = std::make_unique<game::LiquidDef>("Liquid_Lava");
  game::LiquidDef* def = owned.get();
  library.Add(std::move(owned));
  auto data = ni::NiNew<ni::NiTriShapeData>();
  constexpr int kSide = 128;
  data->vertexCount = kSide * kSide;
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; ++x) data->vertices.push_back({static_cast<float>(x), 0.0f, static_cast<float>(z)});
  }
  auto surface = ni::NiNew<ni::NiTriShape>();
  surface->data = data.Get();
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->SetBaseTexture(ni::NiNew<ni::NiSourceTexture>().Get());
  surface->AttachProperty(texturing.Get());
  surface->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());
  auto* lava = static_cast<game::Liquid*>(def->CreateLiquid(level, &level, surface.Get(), 0.0f, 0.0f, 0.5f));
  for (auto _ : state) {
    lava->Update();
    lava->PostUpdate();
    benchmark::DoNotOptimize(data->vertices.back().y);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LavaSurfaceFrame);

}  // namespace
