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
#include "world/WorldHooks.h"

namespace {

using namespace zov;

class FuzzObject : public game::GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

game::GameObject* Spawn(game::Def& def, game::LevelData& level, game::Owner* owner, const ni::NiPoint3& position,
                        const ni::NiMatrix3& rotation, const char*) {
  auto* object = new FuzzObject(&level, &def);
  object->SetOwner(owner);
  object->SetRotate(rotation);
  object->SetTranslate(position);
  return object;
}

struct FuzzLevel {
  FuzzLevel() {
    game::hooks::SpawnStatic = Spawn;
    game::hooks::SpawnPickup = Spawn;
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
