#pragma once
// Test doubles of the world code's neighbours and small concrete objects, Defs and owners.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/GameSound.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "hud/Hud.h"
#include "scene/NiStream.h"
#include "script/TriggerManager.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/Owner.h"

namespace zov::game::test {

using Log = std::vector<std::string>;

// A Def of any kind mask; logs its destruction.
class TestDef : public Def {
 public:
  TestDef(std::string name, int mask = 0, Log* log = nullptr, std::string_view type = "TestDef")
      : Def(std::move(name)), mask(mask), log(log), type(type) {}
  ~TestDef() override {
    if (log != nullptr) log->push_back("def " + Name);
  }
  std::string_view GetTypeName() const override { return type; }
  bool IsKind(int flags) const override { return mask != 0 && MaskHolds(mask, flags); }

  int mask;
  Log* log;
  std::string type;
};

// A plain object that logs its attach calls and its destruction.
class TestObject : public GameObject {
 public:
  TestObject(LevelData* level, Def* def, std::string tag = {}, Log* log = nullptr)
      : GameObject(level, def), tag(std::move(tag)), log(log) {
    Node->name = this->tag;  // what an owner sees, also while the object is being destroyed
  }
  ~TestObject() override {
    if (log != nullptr) log->push_back("object " + tag);
  }
  void Init() override {}
  void OnAttach() override {
    if (log != nullptr) log->push_back("OnAttach " + tag);
  }
  void OnDetach() override {
    if (log != nullptr) log->push_back("OnDetach " + tag);
  }

  std::string tag;
  Log* log;
};

// A character Def that logs its destruction.
class TestCharacterDef : public CharacterDef {
 public:
  TestCharacterDef(std::string name, Log* log) : CharacterDef(name), log(log) {}
  ~TestCharacterDef() override {
    if (log != nullptr) log->push_back("def " + Name);
  }
  Log* log;
};

// A character that logs its destruction; it enters and leaves the level's list itself.
class LoggedCharacter : public Character {
 public:
  LoggedCharacter(LevelData* level, CharacterDef* def, std::string tag, Log* log)
      : Character(level, def), tag(std::move(tag)), log(log) {}
  ~LoggedCharacter() override { log->push_back("character " + tag); }
  void Init() override {}
  std::string tag;
  Log* log;
};

// An owner of mask `mask` that logs its Attach and Detach calls by the objects' node names.
class RecordingOwner : public Owner {
 public:
  explicit RecordingOwner(Log* log, int mask = 4) : log(log), mask(mask) { node = ni::NiNew<ni::NiNode>(); }
  ~RecordingOwner() override { DeleteAll(); }
  void Attach(GameObject* obj) override {
    log->push_back("Attach " + obj->Node->name);
    Owner::Attach(obj);
  }
  void Detach(GameObject* obj) override { log->push_back("Detach " + obj->Node->name); }
  bool IsKind(int flags) const override { return MaskHolds(mask, flags); }
  ni::NiNode* GetAttachNode(GameObject*) override { return node.Get(); }

  Log* log;
  int mask;
  ni::NiPointer<ni::NiNode> node;
};

// Records the loads and unloads and the owners whose sounds were stopped; plays nothing.
class FakeSound : public fixtures::RecordingGameSound {
 public:
  SampleHandle LoadSound(const std::string& name, bool) override {
    loaded.push_back(name);
    return ++lastHandle;
  }
  SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject&) override { return 0; }
  void UnloadSound(SampleHandle sample) override { unloaded.push_back(sample); }
  void StopAllOfOwner(const void* owner) override { stoppedOwners.push_back(owner); }

  std::vector<std::string> loaded;
  std::vector<SampleHandle> unloaded;
  std::vector<const void*> stoppedOwners;
};

// A trigger table of fixed entries: binding by object, positions from a map of points.
class FakeTriggerManager : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject* object) override {
    for (auto& entry : entries) {
      if (entry->bound == object) return entry.get();
    }
    return nullptr;
  }
  void BindObject(GameObject* object) override { bindCalls.push_back(object); }
  void RebindAll() override { ++rebinds; }
  ni::NiPoint3 GetPosition(Trigger* entry) override { return entry->bound != nullptr ? positions[entry] : ni::NiPoint3{}; }
  Trigger* Find(const char*) override { return nullptr; }
  Trigger* GetOrCreate(const char*) override { return nullptr; }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }

  std::vector<std::unique_ptr<Trigger>> entries;
  std::vector<Trigger*> magnets;
  std::map<Trigger*, ni::NiPoint3> positions;
  std::vector<GameObject*> bindCalls;
  int rebinds = 0;
};

// A loaded scene file; the stream keeps its objects.
struct LoadedNif {
  explicit LoadedNif(std::vector<std::uint8_t> file) : bytes(std::move(file)) { ok = stream.Load(bytes.data(), bytes.size()); }
  ni::NiObject* Top(std::size_t i) { return stream.ResolveLinkID(stream.GetTopLevelLinkIds().at(i)); }
  std::vector<std::uint8_t> bytes;
  ni::NiStream stream;
  bool ok = false;
};

}  // namespace zov::game::test
