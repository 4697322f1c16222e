// Reads any bytes as a level's Effects scene, builds every effect definition from it, spawns
// what each definition spawns and runs the objects for a second of ticks and frames.
#include <cstddef>
#include <cstdint>

#include "base/Random.h"
#include "effects/EffectDefFactory.h"
#include "effects/EffectTables.h"
#include "scene/NiStream.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov;
  ni::NiStream stream;
  if (!stream.Load(data, size)) return 0;
  game::SeedRandom(1);
  game::DefLibrary library;
  game::LevelData level;
  level.Defs = &library;
  level.ScanEffectScene(stream);
  for (const char* name : game::EffectNames) game::CreateEffectDef(name, &level, library.Defs);

  std::vector<game::GameObject*> objects;
  for (const auto& def : library.Defs) {
    if (def->GetTypeName() == "ShockwaveDef") continue;  // its spawn only reports that it is not carried out
    if (game::GameObject* object = def->SpawnEffect(level, {1, 2, 3}, {0, 1, 0})) objects.push_back(object);
    if (game::GameObject* object = def->Spawn(level, &level, {1, 2, 3}, ni::NiMatrix3::Identity(), nullptr)) {
      objects.push_back(object);
    }
  }
  for (int tick = 0; tick < 60; ++tick) {
    for (game::GameObject*& object : objects) {
      if (object == nullptr) continue;
      if (!object->Update()) {
        delete object;
        object = nullptr;
        continue;
      }
      object->PostUpdate();
    }
  }
  return 0;
}
