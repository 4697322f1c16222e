// Script-trigger natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> TriggerNatives() { return {}; }

}  // namespace zov::script::natives
