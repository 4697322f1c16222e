// Script instructions per second: an arithmetic loop (its arithmetic is operator natives, as
// compiled scripts have it) and a loop that also calls a level native through the dispatcher.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <vector>

#include "script/MemoryManager.h"
#include "script/natives/NativeContext.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "tests/fixtures/ScriptImageBuilder.h"

namespace {

using zov::fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;
using namespace zov::script;

constexpr std::uint32_t kIterations = 100000;

// g0 counts down from kIterations; g1 accumulates. Returns the instructions per iteration.
std::uint32_t BuildLoop(ScriptImageBuilder& b, bool levelNative) {
  b.GlobalsSize(16);
  ScriptImageBuilder::Label loop = b.NewLabel(), done = b.NewLabel(), exit = b.NewLabel();
  b.PushInt(kIterations);
  b.Pop(Mode::kGlobals, 0);
  b.Bind(loop);
  b.Push(Mode::kGlobals, 0);
  b.JumpIfZero(done);
  b.Push(Mode::kGlobals, 0);
  b.PushInt(0xffffffff);
  b.Native(0, 23);  // int add
  b.Pop(Mode::kGlobals, 0);
  b.Push(Mode::kGlobals, 4);
  b.Push(Mode::kGlobals, 0);
  b.Native(0, 26);  // int multiply
  b.Pop(Mode::kGlobals, 4);
  if (levelNative) b.Native(0, 393);  // __detach__, carried out by the dispatcher
  b.Jump(loop);
  b.Bind(done);
  b.End();
  b.Bind(exit);
  b.End();
  b.Exit(exit);
  return levelNative ? 12 : 11;
}

void RunLoop(benchmark::State& state, bool levelNative) {
  NativeContext natives;  // natives without a level
  SetInstructionBudget(0xffffffffu);
  ScriptImageBuilder b;
  std::uint32_t perIteration = BuildLoop(b, levelNative);
  std::vector<std::uint8_t> file = b.File();
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (!program->Load(file.data(), file.size())) {
    state.SkipWithError("image refused");
    return;
  }
  for (auto _ : state) {
    program->Start();
    program->Update(0.0f, &natives);
    program->Stop(&natives);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kIterations * perIteration);
  program->~Program();
  MemoryManager::Free(program);
  SetInstructionBudget(kDefaultInstructionBudget);
}

void BM_ScriptArithmeticLoop(benchmark::State& state) { RunLoop(state, false); }
void BM_ScriptNativeCallLoop(benchmark::State& state) { RunLoop(state, true); }

BENCHMARK(BM_ScriptArithmeticLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptNativeCallLoop)->Unit(benchmark::kMillisecond);

}  // namespace
