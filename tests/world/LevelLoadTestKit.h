#pragma once
// What the level-load and stage tests share: spawners of the world-object Defs that log
// and make plain objects, and the load of the synthetic level TestLv without a host.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestKit.h"
#include "tests/fixtures/TestLevel.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/WorldHooks.h"

namespace zov::game::test {

// Installs spawners for statics and pickups (and any hook a test sets through it) and
// clears every hook of the stage code when it goes.
class SpawnRecorder {
 public:
  SpawnRecorder() {
    hooks::SpawnStatic = Spawner("static");
    hooks::SpawnPickup = Spawner("pickup");
  }
  ~SpawnRecorder() {
    hooks::SpawnStatic = nullptr;
    hooks::SpawnPickup = nullptr;
    hooks::SpawnPowerup = nullptr;
    hooks::SpawnCharge = nullptr;
    hooks::SpawnAmmo = nullptr;
    hooks::SpawnWeapon = nullptr;
    hooks::SpawnDestructable = nullptr;
    hooks::CreatePlayerDef = nullptr;
    hooks::RequestCharacterLoad = nullptr;
    hooks::CreateHud = nullptr;
    hooks::CreateScriptTriggers = nullptr;
    hooks::CreateFaderTitleText = nullptr;
    hooks::AddRatRidePath = nullptr;
    hooks::ReadPickup = nullptr;
    hooks::StorePickupDistance = nullptr;
    hooks::SetPickupIds = nullptr;
    hooks::TakeOutWeapon = nullptr;
    hooks::ReadPlayer = nullptr;
    hooks::SpawnRechargeEffect = nullptr;
    hooks::SetEmitterMesh = nullptr;
    hooks::CreateLiquid = nullptr;
    hooks::PlayEmitterLoopSound = nullptr;
    hooks::ResetStaticMotion = nullptr;
    hooks::PlayPlayerSoundEvent = nullptr;
  }
  SpawnRecorder(const SpawnRecorder&) = delete;
  SpawnRecorder& operator=(const SpawnRecorder&) = delete;

  // Logs "<kind> <def> <instance> <x> <y> <z> <owner kind>" and makes a plain object there.
  hooks::SpawnFunction Spawner(std::string kind) {
    return [this, kind](Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& p, const ni::NiMatrix3& r,
                        const char* name) -> GameObject* {
      auto* object = new TestObject(&level, &def, name != nullptr ? name : "");
      object->SetOwner(owner);
      object->SetRotate(r);
      object->SetTranslate(p);
      char line[160];
      std::snprintf(line, sizeof line, "%s %s %s %g %g %g %d", kind.c_str(), def.Name.c_str(), name != nullptr ? name : "-",
                    p.x, p.y, p.z, owner == nullptr ? 0 : (owner->IsKind(2) ? 2 : (owner->IsKind(1) ? 1 : 9)));
      spawns.push_back(line);
      return object;
    };
  }

  std::vector<std::string> spawns;
};

// TestLv loaded without a host, with a recording sound and a trace of the queue.
struct HostlessTestLevel {
  explicit HostlessTestLevel(const fixtures::TestLevelOptions& levelOptions = {})
      : files(fixtures::WriteTestLevel(levelOptions)) {
    options.readFile = files.MakeReader(&reads);
    options.sound = &sound;
    options.traceLog = &trace;
  }
  bool Load(const std::string& name = "TestLv") {
    ok = LoadLevel(name, options, loaded);
    return ok;
  }
  LevelData& Level() { return *loaded.level; }
  Session& TheSession() { return *loaded.session; }
  // The paths the level's queue opened, in order.
  std::vector<std::string> Opened() const {
    std::vector<std::string> paths;
    for (const std::string& line : trace) {
      if (line.rfind("OPEN ", 0) != 0) continue;
      const std::size_t path = line.find(' ', 5) + 1;
      paths.push_back(line.substr(path, line.rfind(' ') - path));
    }
    return paths;
  }

  fixtures::TestLevelFiles files;
  std::vector<std::string> reads;
  std::vector<std::string> trace;
  FakeSound sound;
  LevelLoadOptions options;
  LoadedLevel loaded;
  bool ok = false;
};

}  // namespace zov::game::test
