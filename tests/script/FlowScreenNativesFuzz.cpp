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
#include "script/natives/NativeContext.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/script/NativeCallFuzzScript.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static FlowLevel* level = new FlowLevel;  // one level for the whole run, as a game keeps it
  if (!level->ok) return 0;
  NativeContext* natives = level->loaded.level->Natives.get();
  SetInstructionBudget(20000);
  static const auto entries = test::EntriesOfFamilies(
      {natives::LevelFlowNatives, natives::CameraNatives, natives::TextNatives, natives::DialogueNatives});
  const std::vector<std::uint8_t> file = test::NativeCallScript(data, size, entries, kFlowNames, kFlowSlots);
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
