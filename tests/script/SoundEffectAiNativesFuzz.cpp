// Runs the sound, effect and AI natives with random cells on the synthetic level, which holds
// the full effect list, its world objects, a goon with an agent, an AI net, an emitter, a
// sound layer and a light manager. The input is a list of native calls, five bytes each:
// which of these natives, then one byte per argument cell choosing a name of the level, a
// result word an earlier call left, an int or a float.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "effects/EffectDefFactory.h"
#include "gamedata/XbeImage.h"
#include "npcs/NpcKinds.h"
#include "script/MemoryManager.h"
#include "script/NativeCalls.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace {

using namespace zov;
using fixtures::ScriptImageBuilder;

const char* const kFuzzNames[] = {"BoxDoor", "Start",    "goon1",          "GOON1",       "PLAYER", "yard",
                                  "YARD",    "jet",      "effect_Smoke_XS", "effect_wood", "fireball",
                                  "qwerty_laser", "effect_BonFire", "ring", "Float", "Pack", "pack", "",
                                  "Nothing", "copy1"};
constexpr std::uint32_t kFuzzSlots = 16;  // result words kept in the globals

struct FuzzLevel {
  FuzzLevel() {
    std::string error;
    platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
    game::InstallEffectHooks();
    game::InstallCharacterHooks();
    game::InstallNpcHooks();
    script::natives::InstallScriptNatives();
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    options.fullEffects = true;
    options.worldObjects = true;
    options.npcs = true;
    // A chain whose far end runs back into its middle.
    fixtures::AiNetWriter net = fixtures::AiNetWriter::Chain(6, 5.0f);
    net.nodes[5].links.push_back(2);
    options.aiNets["StageA"] = {net.ToStageBlob("yard")};
    files = fixtures::WriteTestLevel(options);
    game::LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = game::LoadLevel("TestLv", load, loaded);
    if (!ok) return;
    game::LevelData& level = *loaded.level;
    level.Sound = &sound;
    level.LoadSound = [](const std::string& name, unsigned) { return static_cast<unsigned>(name.size()); };
    level.LightManagerRef = std::make_shared<game::LightManager>();
    if (game::Stage* stage = level.FindStage("StageA")) stage->SpawnNamedInstance("goon1", true);
    if (game::Def* smoke = level.Defs->Find("effect_Smoke_XS")) {
      if (game::GameObject* jet = smoke->SpawnEffect(level, {}, {0, 1, 0})) jet->SetName("jet");
    }
  }
  fixtures::RecordingGameSound sound;
  fixtures::TestLevelFiles files;
  game::LoadedLevel loaded;
  bool ok = false;
};

std::vector<const script::NativeEntry*> FuzzEntries() {
  std::vector<const script::NativeEntry*> all;
  for (script::natives::Family family :
       {script::natives::SoundNatives, script::natives::EffectNatives, script::natives::AiNatives}) {
    for (const script::NativeEntry& e : family()) all.push_back(&e);
  }
  return all;
}

std::vector<std::uint8_t> FuzzCalls(const std::uint8_t* data, std::size_t size) {
  static const std::vector<const script::NativeEntry*> entries = FuzzEntries();
  ScriptImageBuilder b;
  b.GlobalsSize(kFuzzSlots * 4 + 128);
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    const script::NativeEntry& e = *entries[data[at] % entries.size()];
    const script::NativeInfo& row = *script::FindNative(e.cls, e.index);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = data[at + 1 + (cell % 4)] + static_cast<std::uint8_t>(cell * 37);
      switch (c % 4) {
        case 0: b.PushString(kFuzzNames[(c / 4) % std::size(kFuzzNames)]); break;
        case 1: b.Push(ScriptImageBuilder::kGlobals, ((c / 4) % kFuzzSlots) * 4); break;
        case 2: b.PushInt(c & 0x80 ? 0xFFFFFFFFu - c / 4 : c / 4); break;
        default: b.PushFloat(static_cast<float>(c / 4) - 16.0f); break;
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, (data[at + 4] % kFuzzSlots) * 4);
    else if (row.retBytes > 0) b.PopBlock(ScriptImageBuilder::kGlobals, kFuzzSlots * 4, row.retBytes);
  }
  b.End();
  return b.File();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static FuzzLevel* level = new FuzzLevel;  // one level for the whole run, as a game keeps it
  if (!level->ok) return 0;
  SetNativeHandler(InvokeNative);
  SetInstructionBudget(20000);
  const std::vector<std::uint8_t> file = FuzzCalls(data, size);
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    program->Update(1.0f / 60.0f);
    program->Stop();
  }
  program->~Program();
  MemoryManager::Free(program);
  level->sound.log.clear();
  return 0;
}
