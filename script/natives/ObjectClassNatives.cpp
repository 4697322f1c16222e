// The natives of the object classes: the tank, the cannon and the emitter and fire-circle definitions.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> ObjectClassNatives() { return {}; }

}  // namespace zov::script::natives
