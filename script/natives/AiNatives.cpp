// AI natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> AiNatives() { return {}; }

}  // namespace zov::script::natives
