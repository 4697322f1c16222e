// Level-flow, stage and respawn natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> LevelFlowNatives() { return {}; }

}  // namespace zov::script::natives
