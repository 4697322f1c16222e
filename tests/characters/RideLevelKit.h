#pragma once
// The synthetic level with the rides' pieces (fixtures::TestLevelOptions::walkerAndCannon),
// loaded for real under the ride's level name with every stage and ticked by its Session.
#include <functional>

#include "world/GameObject.h"
#include "world/LevelData.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/TestLevel.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "scene/StreamService.h"
#include "world/Session.h"

namespace zov::game::test {

// The first pad is present and without dead zones.
struct RideLevel {
  // `adjust` changes the level's options before its files are written.
  explicit RideLevel(const char* name, const std::function<void(fixtures::TestLevelOptions&)>& adjust = {}) {
    fixtures::TestLevelOptions options;
    options.levelName = name;
    options.walkerAndCannon = true;
    if (adjust) adjust(options);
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
  // One frame of the program: the Session's tick (behind the level's fade-in), its frame,
  // which streams the stages by the camera's room, and the host's turn of the file queue.
  void Frame() {
    // The host makes the level's queue the current one while the level runs.
    stream::Service* const previous = stream::CurrentService();
    stream::CurrentService() = loaded.ownService.get();
    loaded.session->Tick();
    loaded.session->Draw(TickLength);
    for (int i = 0; i < 1000 && loaded.ownService && !loaded.ownService->IsIdle(); ++i) loaded.ownService->Pump();
    stream::CurrentService() = previous;
  }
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
