#pragma once
#include <cstdint>

namespace zov::game {

// Length of one game tick in seconds: every per-tick update advances by it. The App sets it
// to 1/60 at start.
extern float TickLength;

// Clear flags of each frame: 1 colour, 2 stencil, 4 depth. Camera code rewrites them.
extern std::uint32_t FrameClearFlags;

}  // namespace zov::game
