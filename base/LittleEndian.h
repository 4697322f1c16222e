#pragma once
// Little-endian reads from byte buffers of game files.
#include <cstdint>
#include <vector>

namespace zov {

inline std::uint16_t LoadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The word at byte offset at, or 0 where it would run past the end.
inline std::uint32_t ReadLe32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return 0;
  return LoadLe32(bytes.data() + at);
}

}  // namespace zov
