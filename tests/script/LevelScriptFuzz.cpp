// Runs scripts on the synthetic level with every registered native reachable. The first
// byte chooses the form of the rest: an odd byte makes it a raw script image; an even one a
// list of native calls, five bytes each (which registered native, then one byte per
// argument cell: a name of the level, a trigger id a call returned, an int or a float).
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "script/MemoryManager.h"
#include "script/NativeCalls.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace {

using namespace zov;
using fixtures::ScriptImageBuilder;

const char* const kNames[] = {"BoxDoor", "DoorBox", "door", "Magnet01", "Bare", "Start", "$cam",
                              "crate1",  "coin1",   "RoomA", "DoorA",    "PLAYER", "", "Nothing"};
constexpr std::uint32_t kSlots = 16;  // result words kept in the globals

struct Level {
  Level() {
    script::natives::InstallScriptNatives();
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    files = fixtures::WriteTestLevel(options);
    game::LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = game::LoadLevel("TestLv", load, loaded);
  }
  fixtures::TestLevelFiles files;
  game::LoadedLevel loaded;
  bool ok = false;
};

std::vector<const script::NativeEntry*> Entries() {
  std::vector<const script::NativeEntry*> all;
  for (script::natives::Family family : script::natives::AllFamilies()) {
    for (const script::NativeEntry& e : family()) all.push_back(&e);
  }
  return all;
}

std::vector<std::uint8_t> Structured(const std::uint8_t* data, std::size_t size) {
  static const std::vector<const script::NativeEntry*> entries = Entries();
  ScriptImageBuilder b;
  b.GlobalsSize(kSlots * 4 + 128);
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    const script::NativeEntry& e = *entries[data[at] % entries.size()];
    const script::NativeInfo& row = *script::FindNative(e.cls, e.index);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = data[at + 1 + (cell % 4)] + static_cast<std::uint8_t>(cell * 37);
      switch (c % 4) {
        case 0: b.PushString(kNames[(c / 4) % std::size(kNames)]); break;
        case 1: b.Push(ScriptImageBuilder::kGlobals, ((c / 4) % kSlots) * 4); break;
        case 2: b.PushInt(c / 4); break;
        default: b.PushFloat(static_cast<float>(c / 4) - 16.0f); break;
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, (data[at + 4] % kSlots) * 4);
    else if (row.retBytes > 0) b.PopBlock(ScriptImageBuilder::kGlobals, kSlots * 4, row.retBytes);
  }
  b.End();
  return b.File();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static Level* level = new Level;  // one level for the whole run, as a game keeps it
  if (!level->ok || size == 0) return 0;
  SetNativeHandler(InvokeNative);
  SetInstructionBudget(20000);
  std::vector<std::uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
    file.resize((size - 1) * 2, 0);
  } else {
    file = Structured(data + 1, size - 1);
  }
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    for (int tick = 0; tick < 2; ++tick) program->Update(1.0f / 60.0f);
    program->Stop();
  }
  program->~Program();
  MemoryManager::Free(program);
  return 0;
}
