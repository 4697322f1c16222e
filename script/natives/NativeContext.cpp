#include "script/natives/NativeContext.h"

#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "world/LevelData.h"

namespace zov::script {

game::Trigger* ResolveTarget(std::uint32_t nameAddr) {
  game::LevelData* level = GetLevelData();
  if (level == nullptr || !level->TriggerManagerRef || nameAddr == 0) return nullptr;
  const char* name = NativeArgs::StringAt(nameAddr);
  return name != nullptr ? level->TriggerManagerRef->GetOrCreate(name) : nullptr;
}

}  // namespace zov::script
