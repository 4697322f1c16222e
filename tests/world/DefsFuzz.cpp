// Reads any bytes as a level scene and hands it to everything that takes a level's scenes:
// the Def readers and level nodes of defs.nif, the sound cache, the level scene, the
// effects scene with its built-in Defs and the dialogue scene.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gamedata/TextDatabase.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefReader.h"
#include "world/EffectScene.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

using namespace zov;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ni::NiStream stream;
  stream.Load(data, size);
  stream.RemoveDynamicEffects();

  game::DefLibrary library;
  game::app::TextDatabase text;
  unsigned nextSound = 0;
  auto loadSound = [&nextSound](const std::string&, unsigned) { return ++nextSound; };
  auto loadFileObject = [&nextSound](ni::NiVKTFileObject& file) { return file.file.empty() ? 0u : ++nextSound; };
  {
    game::LevelData level;
    level.Name = "level2-2";
    level.Defs = &library;
    game::LevelServices services;
    services.loadSound = loadSound;
    services.level = &level;
    services.levelName = level.Name;
    for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
      ni::NiObject* object = stream.ResolveLinkID(id);
      if (game::CreateDef(&library, object, &services) == nullptr) level.ReadLevelNode(object, services.loadSound);
    }
    level.ScanSoundCache(stream, loadFileObject);
    level.ScanLevelScene(stream);
    game::LoadEffectDefs(&library, &level, stream, &services, nullptr);
    level.ScanDialogueScene(stream, loadFileObject, &text);
  }
  return 0;
}
