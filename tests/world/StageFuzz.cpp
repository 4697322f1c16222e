// Sets up any bytes as a stage file of the synthetic level TestLv: the stage's records,
// rooms, markers and instances, then one tick, a respawn, a spawn by name, a frame and the
// stage's removal. Each input gets a level of its own: objects the stage spawns may move
// into the level's other stages as they change rooms, and must not live on into the next
// input.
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
  explicit FuzzLevel(const fixtures::TestLevelFiles& files) {
    game::LevelLoadOptions options;
    options.readFile = files.MakeReader();
    ok = game::LoadLevel("TestLv", options, loaded);
  }
  game::LoadedLevel loaded;
  bool ok = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TestLevelFiles* files = new fixtures::TestLevelFiles(fixtures::WriteTestLevel());
  FuzzLevel fuzz(*files);
  if (!fuzz.ok) return 0;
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
  return 0;
}
