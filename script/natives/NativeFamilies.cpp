#include "script/natives/NativeFamilies.h"

#include <array>
#include <memory>

#include "script/LevelScriptTriggers.h"
#include "script/LevelTriggerManager.h"
#include "script/natives/NativeContext.h"
#include "world/WorldHooks.h"

namespace zov::script::natives {

std::span<const Family> AllFamilies() {
  static constexpr std::array<Family, 14> kFamilies = {
      ObjectClassNatives, ObjectNatives,  PickupNatives,         SoundNatives,  CharacterNatives,
      PlayerNatives,      DialogueNatives, LevelFlowNatives,     TextNatives,   TriggerNatives,
      LevelAnimationNatives, CameraNatives, EffectNatives,       AiNatives,
  };
  return kFamilies;
}

bool InstallScriptNatives() {
  static const bool installed = [] {
    // Each level gets its trigger table and script triggers from here, and the natives
    // forget the last level when the next one binds.
    game::hooks::CreateTriggerManager = [](game::LevelData& level) {
      return std::make_shared<game::LevelTriggerManager>(&level);
    };
    game::hooks::CreateScriptTriggers = [](game::LevelData& level) {
      return std::make_shared<game::LevelScriptTriggers>(&level);
    };
    SetLevelBindHandler(ResetNativeContext);
    bool ok = true;
    for (Family family : AllFamilies()) ok = RegisterNatives(family()) && ok;
    return ok;
  }();
  return installed;
}

}  // namespace zov::script::natives
