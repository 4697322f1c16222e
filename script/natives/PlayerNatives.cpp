// Player, ride and special-character natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> PlayerNatives() { return {}; }

}  // namespace zov::script::natives
