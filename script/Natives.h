#pragma once
#include <cstdint>

#include "script/NativeInfo.h"

namespace zov::game {
class LevelData;
}

namespace zov::script {

// The natives dispatcher: carries out the native of `row` with its arguments at the VM
// address `args` and writes its result there. False for a native it does not carry out.
bool Call(const NativeInfo& row, std::uint32_t args);
// Records the level every native acts on and clears the natives' per-level state.
void BindLevelData(game::LevelData* level);
game::LevelData* GetLevelData();

}  // namespace zov::script
