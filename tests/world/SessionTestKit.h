#pragma once
// A level for the Session's own tests: a LoadedLevel with a Session that was never started,
// a player whose carried state the tests set, and Defs that spawn plain objects.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "tests/fixtures/StandInPlayer.h"
#include "tests/world/WorldTestKit.h"
#include "world/DefLibrary.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::test {

// What a player carries (kind 4); the objects hang under its own node.
class Inventory : public Owner {
 public:
  Inventory() : node(ni::NiNew<ni::NiNode>()) {}
  ~Inventory() override { DeleteAll(); }
  bool IsKind(int flags) const override { return MaskHolds(4, flags); }
  ni::NiNode* GetAttachNode(GameObject*) override { return node.Get(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (GameObject* o = NextObject(nullptr); o != nullptr; o = NextObject(o)) names.push_back(o->DefRef->Name);
    return names;
  }
  ni::NiPointer<ni::NiNode> node;
};

class SavePlayer : public fixtures::StandInPlayer {
 public:
  explicit SavePlayer(Log* log) : log(log) {}
  void SetAmmo(int slot, int amount) override { ammo.at(static_cast<std::size_t>(slot)) = amount; }
  int GetAmmo(int slot) override { return ammo.at(static_cast<std::size_t>(slot)); }
  Owner* GetInventory() override { return &inventory; }
  void ClearInventory() override { inventory.DeleteAll(); }
  void EquipWeapon(GameObject* weapon) override {
    currentWeapon = weapon;
    log->push_back("equip " + (weapon != nullptr ? weapon->DefRef->Name : std::string("none")));
  }
  float GetMaxHealth() override { return 150.0f; }
  void SetDefinitionFlag(bool value) override { log->push_back(value ? "flag set" : "flag clear"); }
  void ResetForRespawn() override { log->push_back("reset"); }
  void EnableIngameEvents(bool on) override { log->push_back(on ? "events on" : "events off"); }
  void RefreshCounterEvents() override { log->push_back("refresh"); }

  Log* log;
  std::array<int, 5> ammo{};
  test::Inventory inventory;
};

// What carried objects report: their pickup and weapon calls as lines of the log, and the
// pickups' id texts.
struct CarryRecord {
  Log* log = nullptr;
  std::map<GameObject*, std::string> ids;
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
