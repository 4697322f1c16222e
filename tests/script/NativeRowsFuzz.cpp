// Calls the character, player, pickup, level-animation and object-class natives with random
// cells on the synthetic level, holding a Player with a walker and a cannon, two characters,
// a pickup, a copied emitter definition and a fire-circle proxy. Each call takes six bytes:
// which row, then one byte per argument cell: a name of the level, the address of a script
// variable (whose value is one of the handles or a number), an int, a float or a raw address.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "characters/Cannon.h"
#include "characters/CharacterDef.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "effects/EmitterDef.h"
#include "effects/FireDef.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/PickupDefs.h"
#include "world/Session.h"

namespace {

using namespace zov;
using fixtures::ScriptImageBuilder;

const char* const kRowNames[] = {"Hero", "guard", "tank1", "Start", "DoorA", "DoorA_open", "doora", "gemdef",
                                 "gem1", "crate1", "door",  "Walk",  "pulllever", "",     "Nothing"};
constexpr std::uint32_t kHandleSlots = 8;  // the globals that hold handles and numbers
constexpr std::uint32_t kResultAt = kHandleSlots * 4;

class RowCharacter : public game::Character {
 public:
  using Character::Character;
};

struct RowLevel {
  RowLevel() {
    fixtures::TestLevelOptions options;
    options.triggerNodes = true;
    files = fixtures::WriteTestLevel(options);
    game::LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = game::LoadLevel("TestLv", load, loaded);
    if (!ok) return;
    game::LevelData& level = *loaded.level;
    auto* playerDef = static_cast<game::PlayerDef*>(level.Defs->Add(std::make_unique<game::PlayerDef>("def_Hero")));
    player = new game::Player(level, *playerDef, {}, ni::NiMatrix3(), "Hero");
    Name(player, "Hero", 1001);
    player->walker = new game::ChickenWalker(nullptr, player);
    player->cannon = new game::Cannon(&level, player);
    for (const char* name : {"guard", "tank1"}) {
      const std::string defName = std::string(name) == "tank1" ? "tank" : "def_guard";
      auto* def = static_cast<game::CharacterDef*>(level.Defs->Add(std::make_unique<game::CharacterDef>(defName)));
      auto* character = new RowCharacter(&level, def);
      character->Init();
      Name(character, name, name[0] == 'g' ? 1002 : 1003);
    }
    auto* gem = static_cast<game::PickupDef*>(level.Defs->Add(std::make_unique<game::PickupDef>("gemdef")));
    gem->Value = 1;
  }
  void Name(game::GameObject* object, const char* name, std::uint32_t id) {
    object->SetOwner(loaded.level.get());
    object->SetInstanceId(id);
    object->SetName(name);
  }
  // The handles a script may hold, entered again for each run.
  std::vector<std::uint32_t> Handles() {
    std::vector<std::uint32_t> handles = {script::kTankHandle, script::kCannonHandle, 0u, 0x1234u};
    if (copiedBlock == 0) {
      copiedBlock = script::MemoryManager::Heap().AllocAligned(static_cast<std::int32_t>(script::kCopiedDefBytes), 16);
    }
    script::NativeContext& natives = *loaded.level->Natives;
    natives.copiedDefs[copiedBlock] = &copied;
    handles.push_back(copiedBlock);
    handles.push_back(script::GetProxy(natives, &circle));
    handles.push_back(script::GetProxy(natives, &circle) + 4);
    handles.push_back(0xffffffffu);
    return handles;
  }

  fixtures::TestLevelFiles files;
  game::LoadedLevel loaded;
  game::Player* player = nullptr;
  game::SpriteEmitterDef copied{"copied"};
  game::FireCircleDef circle{"circle"};
  std::uint32_t copiedBlock = 0;
  bool ok = false;
};

std::vector<const script::NativeEntry*> RowEntries() {
  std::vector<const script::NativeEntry*> rows;
  for (auto family : {script::natives::ObjectClassNatives, script::natives::CharacterNatives,
                      script::natives::PlayerNatives, script::natives::PickupNatives,
                      script::natives::LevelAnimationNatives}) {
    for (const script::NativeEntry& e : family()) rows.push_back(&e);
  }
  return rows;
}

std::vector<std::uint8_t> RowScript(const std::uint8_t* data, std::size_t size, const std::vector<std::uint32_t>& handles) {
  static const std::vector<const script::NativeEntry*> rows = RowEntries();
  ScriptImageBuilder b;
  b.GlobalsSize(kResultAt + 64);
  for (std::uint32_t slot = 0; slot < kHandleSlots; ++slot) {
    b.PushInt(handles[slot % handles.size()]);
    b.Pop(ScriptImageBuilder::kGlobals, slot * 4);
  }
  for (std::size_t at = 0; at + 6 <= size; at += 6) {
    const script::NativeEntry& e = *rows[data[at] % rows.size()];
    const script::NativeInfo& row = *script::FindNative(e.cls, e.index);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = data[at + 1 + (cell % 5)] + static_cast<std::uint8_t>(cell * 41);
      // The first cell of an object-class row is the variable the handle lives in.
      if (cell == 0 && e.cls != 0 && c % 8 != 0) {
        b.PushAddress(ScriptImageBuilder::kGlobals, (c % kHandleSlots) * 4);
        continue;
      }
      switch (c % 6) {
        case 0: b.PushString(kRowNames[(c / 6) % std::size(kRowNames)]); break;
        case 1: b.PushAddress(ScriptImageBuilder::kGlobals, ((c / 6) % kHandleSlots) * 4); break;
        case 2: b.PushInt(static_cast<std::uint32_t>(static_cast<std::int32_t>(c / 6) - 20)); break;
        case 3: b.PushFloat(static_cast<float>(c / 6) * 2.5f - 30.0f); break;
        case 4: b.PushInt(handles[(c / 6) % handles.size()]); break;
        default: b.PushInt(c < 128 ? 0u : 0x10u + c); break;  // no string, or no script memory
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, kResultAt + (data[at + 5] % 16) * 4);
  }
  b.End();
  return b.File();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static RowLevel* level = new RowLevel;  // one level for the whole run, as a game keeps it
  if (!level->ok || size == 0) return 0;
  NativeContext* natives = level->loaded.level->Natives.get();
  SetInstructionBudget(20000);
  const std::vector<std::uint8_t> file = RowScript(data, size, level->Handles());
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    for (int tick = 0; tick < 2; ++tick) program->Update(1.0f / 60.0f, natives);
    program->Stop(natives);
  }
  program->~Program();
  MemoryManager::Free(program);
  return 0;
}
