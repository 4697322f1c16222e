#include "script/Natives.h"

#include "script/NativeRegistry.h"
#include "script/Thread.h"
#include "script/natives/NativeContext.h"

namespace zov::script {

namespace {

constexpr std::uint32_t kDetachIndex = 393;

}  // namespace

void BindLevelData(game::LevelData* level) {
  // The natives drop what they kept of the last level and keep the new one with the rest.
  ResetNativeContext(level);
}

game::LevelData* GetLevelData() { return Context().level; }

bool Call(const NativeInfo& row, std::uint32_t args) {
  if (row.cls == 0 && row.index == kDetachIndex) {
    DetachCurrentThread();
    return true;
  }
  // Every other native runs the code its family registered; rows without code answer false.
  NativeFunction function = RegisteredNative(row);
  return function != nullptr && function(row, args);
}

}  // namespace zov::script
