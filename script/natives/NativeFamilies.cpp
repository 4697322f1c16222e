#include "script/natives/NativeFamilies.h"

#include <array>

namespace zov::script::natives {

std::span<const Family> AllFamilies() {
  static constexpr std::array<Family, 14> kFamilies = {
      ObjectClassNatives, ObjectNatives,  PickupNatives,         SoundNatives,  CharacterNatives,
      PlayerNatives,      DialogueNatives, LevelFlowNatives,     TextNatives,   TriggerNatives,
      LevelAnimationNatives, CameraNatives, EffectNatives,       AiNatives,
  };
  return kFamilies;
}

}  // namespace zov::script::natives
