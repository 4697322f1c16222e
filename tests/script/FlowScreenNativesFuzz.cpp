// Runs the level-flow, camera, text and dialogue natives with arbitrary argument cells on the
// synthetic level, which has a Player, a HUD with its timer and a text service. Five bytes
// make one call: which native, then one byte per argument cell (a name of the level, a
// result word an earlier call left, an int or a float).
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "gamedata/TextDatabase.h"
#include "hud/Hud.h"
#include "script/MemoryManager.h"
#include "script/NativeCalls.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace {

using namespace zov;
using fixtures::ScriptImageBuilder;

const char* const kFlowNames[] = {"BoxDoor", "DoorBox", "door",    "Magnet01", "Bare",  "Start",  "$cam",    "crate1",
                                  "coin1",   "StageA",  "StageB",  "Hero",     "timer", "info",   "English", "TestLv",
                                  "TESTLV",  "add",     "remove",  "",         "Nothing", "FOGNODE"};
constexpr std::uint32_t kFlowSlots = 16;

struct FlowLevel {
  FlowLevel() {
    script::natives::InstallScriptNatives();
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    files = fixtures::WriteTestLevel(options);
    game::LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = game::LoadLevel("TestLv", load, loaded);
    if (!ok) return;
    game::LevelData& level = *loaded.level;
    level.CreateStage("StageB");
    auto* def = static_cast<game::PlayerDef*>(level.Defs->Add(std::make_unique<game::PlayerDef>("def_Hero")));
    auto* player = new game::Player(level, *def, {}, ni::NiMatrix3(), "Hero");
    player->SetOwner(&level);
    player->SetName("Hero");
    if (level.Player == nullptr) level.Player = player;
    level.Text = &text;
    auto hud = std::make_shared<game::Hud>(&level, nullptr);
    hud->AddTimerElement(true);
    level.HudRef = hud;
  }
  ~FlowLevel() {
    if (loaded.level) loaded.level->Text = nullptr;
  }
  game::app::TextDatabase text;
  fixtures::TestLevelFiles files;
  game::LoadedLevel loaded;
  bool ok = false;
};

std::vector<const script::NativeEntry*> FlowEntries() {
  std::vector<const script::NativeEntry*> all;
  for (script::natives::Family family : {script::natives::LevelFlowNatives, script::natives::CameraNatives,
                                         script::natives::TextNatives, script::natives::DialogueNatives}) {
    for (const script::NativeEntry& e : family()) all.push_back(&e);
  }
  return all;
}

std::vector<std::uint8_t> FlowScript(const std::uint8_t* data, std::size_t size) {
  static const std::vector<const script::NativeEntry*> entries = FlowEntries();
  ScriptImageBuilder b;
  b.GlobalsSize(kFlowSlots * 4 + 128);
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    const script::NativeEntry& e = *entries[data[at] % entries.size()];
    const script::NativeInfo& row = *script::FindNative(e.cls, e.index);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = data[at + 1 + (cell % 4)] + static_cast<std::uint8_t>(cell * 37);
      switch (c % 4) {
        case 0: b.PushString(kFlowNames[(c / 4) % std::size(kFlowNames)]); break;
        case 1: b.Push(ScriptImageBuilder::kGlobals, ((c / 4) % kFlowSlots) * 4); break;
        case 2: b.PushInt(c / 4); break;
        default: b.PushFloat(static_cast<float>(c / 4) - 16.0f); break;
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, (data[at + 4] % kFlowSlots) * 4);
  }
  b.End();
  return b.File();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static FlowLevel* level = new FlowLevel;  // one level for the whole run, as a game keeps it
  if (!level->ok) return 0;
  SetNativeHandler(InvokeNative);
  SetInstructionBudget(20000);
  const std::vector<std::uint8_t> file = FlowScript(data, size);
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
