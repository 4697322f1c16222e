// Text, debug and HUD natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> TextNatives() { return {}; }

}  // namespace zov::script::natives
