// One drawn frame of the level's particle emitters. Sprites: 500 emitters of 40 twinkling
// particles, all alive (20,000 particles). Pieces: 100 mesh emitters of 20 spinning pieces.
// Reports particles or pieces per second and the allocations of a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/GameGlobals.h"
#include "bench/AllocationCounter.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "scene/NiNode.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace {

using namespace zov;

void Apply(game::EmitterDef& def, game::LevelData& level, std::initializer_list<game::EmitterParam> records) {
  // Records are applied in the order listed, so if two set the same thing the later one is applied
  // last.
  for (const game::EmitterParam& record : records) game::EmitterDef::ApplyParameter(def, record, &level);
}

// Runs one frame of every emitter per iteration; they never end (infinite, long lives).
void RunFrames(benchmark::State& state, std::vector<game::EmitterInstance*>& emitters, long long perFrame) {
  // This first pass is neither timed nor counted, which keeps the births and any allocations they
  // make out of the results.
  for (game::EmitterInstance* emitter : emitters) {
    emitter->FrameTime = game::TickLength;
    emitter->PostUpdate();  // every particle born and drawn from here on
  }
  long long allocations = 0;
  long long frames = 0;
  for (auto _ : state) {
    // The counter is read just before and after the emitters run, so the difference covers only
    // their updates and not the benchmark's own bookkeeping.
    const long long before = bench::AllocationCount();
    for (game::EmitterInstance* emitter : emitters) {
      emitter->FrameTime = game::TickLength;
      emitter->PostUpdate();
    }
    allocations += bench::AllocationCount() - before;
    ++frames;
  }
  // perFrame is taken from the caller as it is, so it must equal emitters times particles or the
  // reported rate is wrong.
  state.SetItemsProcessed(frames * perFrame);
  // An average over all timed frames; the test avoids dividing by zero when no frame ran.
  state.counters["allocs_per_frame"] = frames != 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

void BM_SpriteEmitterPostUpdate(benchmark::State& state) {
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  auto owned = game::SpriteEmitterDef::Create();
  // The raw pointer is taken before the move, because owned is null afterwards and the library
  // holds the definition from then on.
  game::SpriteEmitterDef* def = owned.get();
  library.Add(std::move(owned));
  // The 40 given to parameter 7 is the same count as in 500 * 40 below, so change both together.
  Apply(*def, level,
        {game::EmitterParam::Make(7, 40), game::EmitterParam::Make(21, 1), game::EmitterParam::Make(11, 1),
         game::EmitterParam::Make(6, 0), game::EmitterParam::Make(2, 1000, 2000), game::EmitterParam::Make(0, 1, 5),
         game::EmitterParam::Make(17, 0.1f, 1.5f), game::EmitterParam::Make(19, 1, 0)});
  std::vector<game::EmitterInstance*> emitters;
  // The emitters stand one unit apart, 25 to a row: i = 26 is at (1, 0, 1) and the last, i = 499,
  // at (24, 0, 19). The division is done on integers before the cast, which gives whole rows.
  for (int i = 0; i < 500; ++i) {
    emitters.push_back(static_cast<game::EmitterInstance*>(
        def->SpawnEffect(level, {static_cast<float>(i % 25), 0.0f, static_cast<float>(i / 25)}, {0, 1, 0})));
  }
  RunFrames(state, emitters, 500 * 40);
}
BENCHMARK(BM_SpriteEmitterPostUpdate)->Unit(benchmark::kMicrosecond);

void BM_MeshEmitterPostUpdate(benchmark::State& state) {
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  auto owned = std::make_unique<game::MeshEmitterDef>("bench_pieces");
  game::MeshEmitterDef* def = owned.get();
  library.Add(std::move(owned));
  // The four pieces are in place before any emitter is spawned. Each is a bare node with one bare
  // child, with no geometry, so the figure reflects node work rather than mesh size.
  for (int i = 0; i < 4; ++i) {
    ni::NiPointer<ni::NiNode> piece = ni::NiNew<ni::NiNode>();
    piece->AttachChild(ni::NiNew<ni::NiNode>().Get());
    def->Pieces.emplace_back(piece.Get());
  }
  Apply(*def, level,
        {game::EmitterParam::Make(7, 20), game::EmitterParam::Make(11, 1), game::EmitterParam::Make(6, 0),
         game::EmitterParam::Make(2, 1000, 2000), game::EmitterParam::Make(0, 1, 5)});
  std::vector<game::EmitterInstance*> emitters;
  for (int i = 0; i < 100; ++i) {
    // The cast is unchecked, so it relies on this definition spawning an EmitterInstance. The
    // vector only borrows the pointers and frees nothing.
    emitters.push_back(static_cast<game::EmitterInstance*>(
        def->SpawnEffect(level, {static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10)}, {0, 1, 0})));
  }
  // 100 emitters with the 20 pieces set through parameter 7 make 2000 items per frame.
  RunFrames(state, emitters, 100 * 20);
}
BENCHMARK(BM_MeshEmitterPostUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
