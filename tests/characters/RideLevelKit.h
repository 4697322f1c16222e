#pragma once
// The synthetic level with the rides' pieces (fixtures::TestLevelOptions::walkerAndCannon),
// loaded for real under the ride's level name with every stage and ticked by its Session.
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/TestLevel.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Session.h"

namespace zov::game::test {

// The first pad is present and without dead zones.
struct RideLevel {
  explicit RideLevel(const char* name) {
    fixtures::TestLevelOptions options;
    options.levelName = name;
    options.walkerAndCannon = true;
    files = fixtures::WriteTestLevel(options);
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    load.loadAllStages = true;
    loadedOk = LoadLevel(name, load, loaded);
    if (!loadedOk) return;
    loaded.level->PhysicRef->enabled = true;
    input::Pad& pad = Pad();
    pad.present = true;
    for (input::Pad::Stick& stick : pad.sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;
  }
  LevelData& Level() { return *loaded.level; }
  input::Pad& Pad() { return *loaded.level->Pads->pads[0]; }
  void Tick() { loaded.session->Update(); }
  // The level's objects spawned under the name.
  int Count(const char* name) {
    int n = 0;
    for (GameObject* o = Level().NextObject(nullptr); o != nullptr; o = Level().NextObject(o)) {
      if (o->InstanceName && *o->InstanceName == name) ++n;
    }
    return n;
  }
  int CountAll() {
    int n = 0;
    for (GameObject* o = Level().NextObject(nullptr); o != nullptr; o = Level().NextObject(o)) ++n;
    return n;
  }

  fixtures::TestLevelFiles files;
  LoadedLevel loaded;
  bool loadedOk = false;
};

}  // namespace zov::game::test
