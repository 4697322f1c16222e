#pragma once
// A level for the Session's own tests: a LoadedLevel with a Session that was never started,
// a player whose carried state the tests set, and Defs that spawn plain objects.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "tests/world/WorldTestKit.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::test {

// The names of the Defs of what `owner` holds, in its order.
inline std::vector<std::string> CarriedNames(Owner& owner) {
  std::vector<std::string> names;
  for (GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) names.push_back(o->DefRef->Name);
  return names;
}

// A definition whose full health (150) is neither the default nor a value the tests start from.
struct SavePlayerHome {
  SavePlayerHome() { def.maxHealth = 150.0f; }
  PlayerDef def{"Saver"};
};

// The level's player: a real Player on a definition of the test's whose model is a bare body
// with a right hand, so that weapons change hands as they do in play.
class SavePlayer : private SavePlayerHome, public Player {
 public:
  explicit SavePlayer(LevelData& level) : Player(level, MakeHanded(def), {}, ni::NiMatrix3(), "Player") {
    CreateModel();
  }
  // The node a weapon in hand hangs from.
  ni::NiNode* Hand() { return model ? dynamic_cast<ni::NiNode*>(FindObjectByName(model.Get(), "R_HAND")) : nullptr; }
  // True while the definition's in-game events fire.
  bool EventsEnabled() const { return characterDef->ingameEvents.enabled; }

 private:
  static PlayerDef& MakeHanded(PlayerDef& def) {
    ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
    hand->name = "R_HAND";
    ni::NiPointer<ni::NiNode> body = ni::NiNew<ni::NiNode>();
    body->name = "Body";
    body->AttachChild(hand.Get());
    def.Model = ni::NiNew<ni::NiNode>();
    def.Model->AttachChild(body.Get());
    return def;
  }
};

// What carried objects report: their pickup and weapon calls as lines of the log, and the
// pickups' id texts.
struct CarryRecord {
  Log* log = nullptr;
  std::map<GameObject*, std::string> ids;
  // When set, each spawn logs whether this player's in-game events fire at that moment.
  const SavePlayer* player = nullptr;
};

// A plain object that answers the pickup and weapon calls into a CarryRecord.
class CarriedObject : public TestObject {
 public:
  CarriedObject(LevelData* level, Def* def, CarryRecord* record) : TestObject(level, def, def->Name), record(record) {}
  bool GetId(std::string& out) const override {
    auto it = record->ids.find(const_cast<CarriedObject*>(this));
    if (it == record->ids.end()) return false;
    out = it->second;
    return true;
  }
  void SetId(const char* text) override { record->ids[this] = text; }
  void StoreState(std::uint8_t state) override {
    record->log->push_back("state " + DefRef->Name + " " + std::to_string(state));
  }
  bool TakeOut() override {
    record->log->push_back("take out " + DefRef->Name);
    return true;
  }
  bool PutAway() override {
    record->log->push_back("put away " + DefRef->Name);
    return true;
  }
  CarryRecord* record;
};

// A Def that spawns a plain object into the owner it is given (or none); a carried object
// when it has a record.
class SpawningDef : public TestDef {
 public:
  SpawningDef(std::string name, int mask, bool spawns = true) : TestDef(std::move(name), mask), spawns(spawns) {}
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3&, const ni::NiMatrix3&, const char*) override {
    if (!spawns) return nullptr;
    ++spawned;
    if (record != nullptr && record->player != nullptr) {
      record->log->push_back("spawn " + Name + (record->player->EventsEnabled() ? " events on" : " events off"));
    }
    GameObject* object = record != nullptr ? new CarriedObject(&level, this, record) : new TestObject(&level, this, Name);
    object->SetOwner(owner);
    return object;
  }
  bool spawns;
  int spawned = 0;
  CarryRecord* record = nullptr;
};

struct SessionLevel {
  SessionLevel() {
    loaded.session = std::make_unique<Session>(&loaded.options, &loaded, nullptr);
    level().Name = "TestLv";
    level().Defs = loaded.defs.get();
  }
  ~SessionLevel() { level().Player = nullptr; }
  LevelData& level() { return *loaded.level; }
  Session& session() { return *loaded.session; }
  SpawningDef* AddDef(const std::string& name, int mask, bool spawns = true) {
    auto* def = static_cast<SpawningDef*>(loaded.defs->Add(std::make_unique<SpawningDef>(name, mask, spawns)));
    def->record = record;
    return def;
  }
  // Given to the Defs added after it is set.
  CarryRecord* record = nullptr;

  LoadedLevel loaded;
};

}  // namespace zov::game::test
