#include "script/Natives.h"

#include "script/Thread.h"

namespace zov::script {

namespace {

game::LevelData* boundLevel = nullptr;

constexpr std::uint32_t kDetachIndex = 393;

}  // namespace

void BindLevelData(game::LevelData* level) { boundLevel = level; }

game::LevelData* GetLevelData() { return boundLevel; }

bool Call(const NativeInfo& row, std::uint32_t /*args*/) {
  if (row.cls != 0) return false;
  switch (row.index) {
    case kDetachIndex:
      DetachCurrentThread();
      return true;
    default:
      return false;
  }
}

}  // namespace zov::script
