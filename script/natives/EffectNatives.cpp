// Effect, explosion, light and fire-circle natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> EffectNatives() { return {}; }

}  // namespace zov::script::natives
