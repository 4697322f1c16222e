// Dialogue, speech, event and language natives.
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {

std::span<const NativeEntry> DialogueNatives() { return {}; }

}  // namespace zov::script::natives
