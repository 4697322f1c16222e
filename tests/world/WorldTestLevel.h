#pragma once
// A bare level for the camera, light and animation tests: LevelData with a scene camera
// at the origin looking along +x, and a player whose state the tests set.
#include <memory>
#include <vector>

#include "tests/fixtures/StandInPlayer.h"
#include "characters/RumbleTable.h"
#include "scene/NiCamera.h"
#include "scene/NiPointer.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

namespace zov::game::testing {

using TestPlayer = fixtures::StandInPlayer;

// The rumble slots in use.
inline int QueuedRumbles(const RumbleTable& table) {
  int n = 0;
  for (float remaining : table.remaining) n += remaining != 0.0f ? 1 : 0;
  return n;
}

struct WorldTestLevel {
  WorldTestLevel() {
    sceneCamera = ni::NiNew<ni::NiCamera>();
    sceneCamera->UpdateWorldTransform();
    level.CameraRef = std::make_shared<Camera>(&level);
    level.CameraRef->SetNiCamera(sceneCamera.Get());
  }
  void AddPlayer() { level.Player = &player; }

  LevelData level;
  ni::NiPointer<ni::NiCamera> sceneCamera;
  TestPlayer player;
};

}  // namespace zov::game::testing

namespace zov::game::testing {

class PlainDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "PlainDef"; }
};

// A bare object whose node the tests place.
class PlainObject : public GameObject {
 public:
  PlainObject(LevelData* level, Def* def) : GameObject(level, def) {}
  void Init() override {}
};

}  // namespace zov::game::testing
