// Camera, fog and screen natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> CameraNatives() { return {}; }

}  // namespace zov::script::natives
