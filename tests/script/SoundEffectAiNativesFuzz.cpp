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
#include "script/natives/NativeContext.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/script/NativeCallFuzzScript.h"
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

const fixtures::TestLevelFiles& Files() {
  static const fixtures::TestLevelFiles* files = [] {
    std::string error;
    platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    options.fullEffects = true;
    options.worldObjects = true;
    options.npcs = true;
    // A chain whose far end runs back into its middle.
    fixtures::AiNetWriter net = fixtures::AiNetWriter::Chain(6, 5.0f);
    net.nodes[5].links.push_back(2);
    options.aiNets["StageA"] = {net.ToStageBlob("yard")};
    return new fixtures::TestLevelFiles(fixtures::WriteTestLevel(options));
  }();
  return *files;
}

// A level of its own for each input, so that nothing one input's natives made, spawned or
// started lives on into the next.
struct FuzzLevel {
  FuzzLevel() {
    game::LevelLoadOptions load;
    load.readFile = Files().MakeReader();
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
  game::LoadedLevel loaded;
  bool ok = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  FuzzLevel level;
  if (!level.ok) return 0;
  NativeContext* natives = level.loaded.level->Natives.get();
  SetInstructionBudget(20000);
  static const auto entries =
      test::EntriesOfFamilies({natives::SoundNatives, natives::EffectNatives, natives::AiNatives});
  const std::vector<std::uint8_t> file =
      test::NativeCallScript(data, size, entries, kFuzzNames, kFuzzSlots, /*negativeInts=*/true);
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    program->Update(1.0f / 60.0f, natives);
    program->Stop(natives);
  }
  program->~Program();
  MemoryManager::Free(program);
  return 0;
}
