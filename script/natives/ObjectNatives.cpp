// Object, transform and world-query natives.
#include "effects/Static.h"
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

// ZsAttachStaticToNode (object name, node name): the static follows the level scene's node.
bool AttachStaticToNode(const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = GetLevelData()) game::ZsAttachStaticToNode(*level, args.String(0), args.String(1));
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 67, GetTranslate},
    {0, 304, AttachStaticToNode},
};

}  // namespace

std::span<const NativeEntry> ObjectNatives() { return kEntries; }

}  // namespace zov::script::natives
