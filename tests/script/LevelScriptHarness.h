#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "script/LevelScriptTriggers.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::script::test {

// The synthetic level "TestLv" (with its trigger nodes) loaded with the natives installed
// and the given program as its level script; each Tick is one world update, which runs the
// script threads last.
class LevelScriptHarness {
 public:
  explicit LevelScriptHarness(const fixtures::ScriptImageBuilder& script, fixtures::TestLevelOptions options = {}) {
    options.triggerNodes = true;
    files_ = fixtures::WriteTestLevel(options);
    files_.Set("scripts\\" + options.levelName + ".Zul", script.File());
    game::LevelLoadOptions load;
    load.readFile = files_.MakeReader();
    loaded_ = std::make_unique<game::LoadedLevel>();
    ok_ = game::LoadLevel(options.levelName, load, *loaded_);
    if (ok_) startPlayer_ = loaded_->level->Player;
  }

  bool Ok() const { return ok_ && level().Script != nullptr; }
  const std::string& Error() const { return loaded_->error; }
  game::LevelData& level() const { return *loaded_->level; }
  game::LevelTriggerManager& triggers() const {
    return *dynamic_cast<game::LevelTriggerManager*>(level().TriggerManagerRef.get());
  }
  game::LevelScriptTriggers& volumes() const {
    return *dynamic_cast<game::LevelScriptTriggers*>(level().ScriptTriggersRef.get());
  }
  game::Session& session() const { return *loaded_->session; }
  game::LoadedLevel& loaded() const { return *loaded_; }
  // What the level's natives keep between calls.
  NativeContext& natives() const { return *level().Natives; }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) loaded_->session->Update();
  }

  std::uint32_t Global(std::uint32_t offset) const { return Word(level().Script->globals + offset); }
  float GlobalFloat(std::uint32_t offset) const {
    const std::uint32_t bits = Global(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  ni::NiPoint3 GlobalPoint(std::uint32_t offset) const {
    return {GlobalFloat(offset), GlobalFloat(offset + 4), GlobalFloat(offset + 8)};
  }
  static std::uint32_t Word(std::uint32_t vmAddr) {
    std::uint32_t v;
    std::memcpy(&v, FromVmAddr(vmAddr), 4);
    return v;
  }

  // A named object of a Def with these kind bits, owned by `owner` (the level when null)
  // and bound in the trigger table by its name.
  game::GameObject* AddObject(const std::string& name, int mask, game::Owner* owner = nullptr,
                              const ni::NiPoint3& at = {});
  // The level's Player, a real one on a definition of its own, owned by the level.
  game::Player* AddPlayer(const std::string& name, const ni::NiPoint3& at);
  // The first Player a test adds becomes the level's in place of the one the "Start" marker
  // spawned, which is deleted (the camera chases the new one first, so nothing holds it).
  void ReplaceStartPlayer(game::Player& player);

 private:
  fixtures::TestLevelFiles files_;
  std::unique_ptr<game::LoadedLevel> loaded_;
  bool ok_ = false;
  game::Player* startPlayer_ = nullptr;  // spawned at "Start" until a test adds its own
  std::uint32_t nextId_ = 1000;
};

// A Def of chosen kind bits and a plain object of it, for things the scripts act on.
class KindDef : public game::Def {
 public:
  KindDef(std::string name, int mask) : Def(std::move(name)), mask(mask) {}
  std::string_view GetTypeName() const override { return "KindDef"; }
  bool IsKind(int flags) const override { return mask != 0 && game::MaskHolds(mask, flags); }
  int mask;
};

class PlainObject : public game::GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

inline game::GameObject* LevelScriptHarness::AddObject(const std::string& name, int mask, game::Owner* owner,
                                                      const ni::NiPoint3& at) {
  game::Def* def = level().Defs->Add(std::make_unique<KindDef>("def_" + name, mask));
  auto* object = new PlainObject(&level(), def);
  object->SetOwner(owner != nullptr ? owner : &level());
  object->SetName(name.c_str());
  object->SetInstanceId(nextId_++);
  // Placed without the room update, which would hand the object to the stage of its room.
  object->Node->local.translation = at;
  object->Node->UpdateDownward(0.0f, true);
  return object;
}

inline game::Player* LevelScriptHarness::AddPlayer(const std::string& name, const ni::NiPoint3& at) {
  auto* def = static_cast<game::PlayerDef*>(level().Defs->Add(std::make_unique<game::PlayerDef>("def_" + name)));
  auto* player = new game::Player(level(), *def, at, ni::NiMatrix3(), name);
  player->SetOwner(&level());
  player->SetName(name.c_str());
  player->SetInstanceId(nextId_++);
  ReplaceStartPlayer(*player);
  return player;
}

inline void LevelScriptHarness::ReplaceStartPlayer(game::Player& player) {
  if (startPlayer_ == nullptr || startPlayer_ == &player) return;
  if (level().CameraRef) level().CameraRef->SetChaseTarget(&player);
  delete startPlayer_;
  startPlayer_ = nullptr;
  level().Player = &player;
  // The name's trigger entry was still bound to the deleted Player when this one was named.
  if (level().TriggerManagerRef) level().TriggerManagerRef->BindObject(&player);
}

// One argument cell of a native call: an int, a float or a string (pushed as its address).
using Arg = std::variant<std::uint32_t, float, std::string>;

// Pushes the arguments in order, calls native (0, index) and pops its result of retBytes
// into the globals at resultAt.
inline void CallNative(fixtures::ScriptImageBuilder& b, std::uint32_t index, const std::vector<Arg>& args,
                       std::uint32_t resultAt = 0, std::uint32_t retBytes = 0, std::uint32_t cls = 0) {
  for (const Arg& arg : args) {
    if (const auto* i = std::get_if<std::uint32_t>(&arg)) b.PushInt(*i);
    else if (const auto* f = std::get_if<float>(&arg)) b.PushFloat(*f);
    else b.PushString(std::get<std::string>(arg));
  }
  b.Native(cls, index);
  if (retBytes == 4) b.Pop(fixtures::ScriptImageBuilder::kGlobals, resultAt);
  else if (retBytes > 0) b.PopBlock(fixtures::ScriptImageBuilder::kGlobals, resultAt, retBytes);
}

// A wait of 0 seconds: the script goes on in the next tick, so the test acts in between.
inline void WaitForNextTick(fixtures::ScriptImageBuilder& b) {
  b.PushFloat(0.0f);
  b.Wait();
}

// How often `piece` occurs in `text` (captured reports and the like).
inline std::size_t CountOccurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace zov::script::test
