#pragma once
// A level for the pickup, drop-list, destructable, debris and feedback-effect tests: the
// pickup hooks installed, a Def library filled in code, instance flags, a recording sound
// and HUD, a real Player (Vek's Def) and helpers that run objects as the session does.
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "hud/Hud.h"
#include "scene/NiNode.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/PickupDefs.h"

namespace zov::game::test {

struct PickupLevel {
  PickupLevel() {
    SeedRandom(1);
    level.Defs = &library;
    level.Sound = &sound;
    level.InstanceCount = 12;
    level.InstanceFlags.assign(12, 0);
    hud = std::make_shared<fixtures::MessageHud>();
    hud->RecordGameElements();
    level.HudRef = hud;
  }
  ~PickupLevel() { player.reset(); }

  // A Def of the class with a one-node model, added to the library.
  template <class T>
  T* Add(const std::string& name) {
    auto def = std::make_unique<T>(name);
    def->Model = ni::NiNew<ni::NiNode>();
    return static_cast<T*>(library.Add(std::move(def)));
  }

  Player& MakePlayer(const ni::NiPoint3& at = {}) {
    player = std::make_unique<Player>(level, playerDef, at, ni::NiMatrix3(), "Vek");
    return *player;
  }

  fixtures::RecordingGameSound sound;
  DefLibrary library;  // the level clears it when it goes
  PlayerDef playerDef{"vek"};
  LevelData level;
  std::shared_ptr<fixtures::MessageHud> hud;
  std::unique_ptr<Player> player;
};

// One tick of the object as the session runs it; false when it ended and was deleted.
template <class T>
bool Tick(T*& object) {
  if (object->Update()) return true;
  delete object;
  object = nullptr;
  return false;
}

}  // namespace zov::game::test
