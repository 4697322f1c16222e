// Object, transform and world-query natives.
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelData.h"

namespace zov::script::natives {

namespace {

// ZsGetTranslate (target) -> point: the zero point without an entry.
bool GetTranslate(const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Trigger* entry = ResolveTarget(args.Word(0));
  args.ReturnPoint(entry != nullptr ? GetLevelData()->TriggerManagerRef->GetPosition(entry) : ni::NiPoint3{});
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 67, GetTranslate},
    // 304 ZsAttachStaticToNode: entered here by the statics' code.
};

}  // namespace

std::span<const NativeEntry> ObjectNatives() { return kEntries; }

}  // namespace zov::script::natives
