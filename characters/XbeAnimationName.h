#pragma once
#include <cstdint>
#include <string_view>

namespace zov::game {

// The game executable's animation-name table: 248 pointers at 0x2D6228, one per animation
// index. Game code names character animations by these indices.
inline constexpr std::uint32_t kXbeAnimationNameTable = 0x2D6228;
inline constexpr std::uint32_t kXbeAnimationCount = 248;

// The name of animation `index`; "" above 247 or where the executable holds none.
const char* XbeAnimationName(std::uint32_t index);
// The first index whose name equals `name` ignoring ASCII case; -1 when none does.
int FindXbeAnimationIndex(std::string_view name);

}  // namespace zov::game
