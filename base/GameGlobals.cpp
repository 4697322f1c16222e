/*
 * Gives two shared globals their starting values: 60 ticks a second, and clearing depth only.
 */
#include "base/GameGlobals.h"

namespace zov::game {

float TickLength = 1.0f / 60.0f;
std::uint32_t FrameClearFlags = 4;

}  // namespace zov::game
