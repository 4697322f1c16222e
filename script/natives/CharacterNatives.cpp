// Character and character-animation natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> CharacterNatives() { return {}; }

}  // namespace zov::script::natives
