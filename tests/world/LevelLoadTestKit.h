#pragma once
// What the level-load and stage tests share: the objects the stages hold, and the load of
// the synthetic level TestLv without a host.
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
#include "world/Stage.h"

namespace zov::game::test {

// "<kind> <def> <instance> <x> <y> <z> <owner kind>" of each object the level's stages
// hold, stage by stage: kind "static", "pickup" or "object", owner kind 2 for the stage.
inline std::vector<std::string> StageObjects(LevelData& level) {
  std::vector<std::string> lines;
  for (const auto& stage : level.Stages) {
    for (GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
      const char* kind = o->DefRef->IsKind(DefKind::Static) ? "static" : o->DefRef->IsKind(DefKind::Pickup) ? "pickup" : "object";
      const ni::NiPoint3 p = o->Node->local.translation;
      char line[160];
      std::snprintf(line, sizeof line, "%s %s %s %g %g %g %d", kind, o->DefRef->Name.c_str(),
                    o->InstanceName ? o->InstanceName->c_str() : "-", p.x, p.y, p.z, o->OwnerRef->IsKind(2) ? 2 : 9);
      lines.push_back(line);
    }
  }
  return lines;
}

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
