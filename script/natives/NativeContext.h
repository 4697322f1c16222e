#pragma once
#include <cstdint>

namespace zov::game {
class LevelData;
class Trigger;
}  // namespace zov::game

namespace zov::script {

// The TriggerManager entry of the script string at nameAddr: null without a bound level or
// its TriggerManager, and for the address 0 (or one outside script memory, which halts the
// running thread). An unknown name makes an unbound entry.
game::Trigger* ResolveTarget(std::uint32_t nameAddr);

}  // namespace zov::script
