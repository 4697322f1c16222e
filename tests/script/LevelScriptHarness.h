#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "script/LevelScriptTriggers.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Def.h"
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
    natives::InstallScriptNatives();
    options.triggerNodes = true;
    files_ = fixtures::WriteTestLevel(options);
    files_.Set("scripts\\" + options.levelName + ".Zul", script.File());
    game::LevelLoadOptions load;
    load.readFile = files_.MakeReader();
    loaded_ = std::make_unique<game::LoadedLevel>();
    ok_ = game::LoadLevel(options.levelName, load, *loaded_);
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

 private:
  fixtures::TestLevelFiles files_;
  std::unique_ptr<game::LoadedLevel> loaded_;
  bool ok_ = false;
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

}  // namespace zov::script::test
