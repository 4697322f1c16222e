// Pickup, drop and counter natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> PickupNatives() { return {}; }

}  // namespace zov::script::natives
