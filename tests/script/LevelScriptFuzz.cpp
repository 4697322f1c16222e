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
#include "script/natives/NativeContext.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/script/NativeCallFuzzScript.h"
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

const fixtures::TestLevelFiles& Files() {
  static const fixtures::TestLevelFiles* files = [] {
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    return new fixtures::TestLevelFiles(fixtures::WriteTestLevel(options));
  }();
  return *files;
}

// A level of its own for each input, so that nothing one script made or spawned lives on
// into the next.
struct Level {
  Level() {
    game::LevelLoadOptions load;
    load.readFile = Files().MakeReader();
    ok = game::LoadLevel("TestLv", load, loaded);
  }
  game::LoadedLevel loaded;
  bool ok = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  if (size == 0) return 0;
  Level level;
  if (!level.ok) return 0;
  NativeContext* natives = level.loaded.level->Natives.get();
  SetInstructionBudget(20000);
  std::vector<std::uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
    file.resize((size - 1) * 2, 0);
  } else {
    static const auto entries = test::EntriesOfFamilies(natives::AllFamilies());
    file = test::NativeCallScript(data + 1, size - 1, entries, kNames, kSlots);
  }
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    for (int tick = 0; tick < 2; ++tick) program->Update(1.0f / 60.0f, natives);
    program->Stop(natives);
  }
  program->~Program();
  MemoryManager::Free(program);
  return 0;
}
