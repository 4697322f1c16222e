// Level natives per second: a script loop of ZsGetTranslate on the oldest of 2,000 named
// trigger entries (the deepest one of the table), bound to a level object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

namespace {

using zov::fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;
using namespace zov;

constexpr std::uint32_t kCalls = 100000;
constexpr int kEntries = 2000;

class PlainDef : public game::Def {
 public:
  PlainDef() : Def("plain") {}
  std::string_view GetTypeName() const override { return "PlainDef"; }
};

class PlainObject : public game::GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

void BM_GetTranslateOnOldestOf2000Entries(benchmark::State& state) {
  script::SetInstructionBudget(0xffffffffu);
  PlainDef def;
  {
    game::LevelData level;
    auto table = std::make_shared<game::LevelTriggerManager>(&level);
    level.TriggerManagerRef = table;
    auto* object = new PlainObject(&level, &def);
    object->SetOwner(&level);
    object->SetName("Entry0000");
    char name[16];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(name, sizeof name, "Entry%04d", i);
      table->GetOrCreate(name);
    }

    ScriptImageBuilder b;
    b.GlobalsSize(16);
    auto loop = b.NewLabel(), done = b.NewLabel(), exit = b.NewLabel();
    b.PushInt(kCalls);
    b.Pop(Mode::kGlobals, 0);
    b.Bind(loop);
    b.Push(Mode::kGlobals, 0);
    b.JumpIfZero(done);
    b.Push(Mode::kGlobals, 0);
    b.PushInt(0xffffffff);
    b.Native(0, 23);  // int add
    b.Pop(Mode::kGlobals, 0);
    b.PushString("Entry0000");
    b.Native(0, 67);  // ZsGetTranslate
    b.PopBlock(Mode::kGlobals, 4, 12);
    b.Jump(loop);
    b.Bind(done);
    b.End();
    b.Bind(exit);
    b.End();
    b.Exit(exit);
    std::vector<std::uint8_t> file = b.File();
    auto* program = new (script::MemoryManager::Alloc(sizeof(script::Program))) script::Program;
    if (!program->Load(file.data(), file.size())) {
      state.SkipWithError("image refused");
      return;
    }
    for (auto _ : state) {
      program->Start();
      program->Update(0.0f, level.Natives.get());
      program->Stop(level.Natives.get());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCalls);
    program->~Program();
    script::MemoryManager::Free(program);
    delete object;
  }
  script::SetInstructionBudget(script::kDefaultInstructionBudget);
}

BENCHMARK(BM_GetTranslateOnOldestOf2000Entries)->Unit(benchmark::kMillisecond);

}  // namespace
