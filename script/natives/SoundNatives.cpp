// Sound natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> SoundNatives() { return {}; }

}  // namespace zov::script::natives
