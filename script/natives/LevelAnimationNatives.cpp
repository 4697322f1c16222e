// Level-animation natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> LevelAnimationNatives() { return {}; }

}  // namespace zov::script::natives
