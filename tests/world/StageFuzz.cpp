// Sets up any bytes as a stage file of the synthetic level TestLv: the stage's records,
// rooms, markers and instances, then one tick, a respawn, a spawn by name, a frame and the
// stage's removal.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "scene/NiStream.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Stage.h"

namespace {

using namespace zov;

struct FuzzLevel {
  FuzzLevel() {
    game::LevelLoadOptions options;
    options.readFile = files.MakeReader();
    game::LoadLevel("TestLv", options, loaded);
  }
  fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  game::LoadedLevel loaded;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzLevel fuzz;
  game::LevelData& level = *fuzz.loaded.level;
  // As the load queue hands it over: whatever of the file was read.
  ni::NiStream stream;
  stream.Load(data, size);
  stream.RemoveUnlistedDynamicEffects();
  game::Stage* stage = level.CreateStage("Fuzz");
  stage->SetupScene(stream, &fuzz.loaded.animations);
  stage->UpdatePickups();
  stage->Respawn();
  if (!stage->Instances.empty()) stage->SpawnNamedInstance(stage->Instances.back().Name.c_str(), true);
  stage->UpdateFrame();
  level.RemoveStage(stage);
  level.AiNets.clear();
  level.EdgeSets.clear();
  for (std::uint32_t& flags : level.InstanceFlags) flags = 0;
  return 0;
}
