#pragma once
#include <cstdint>
#include <vector>

namespace zov::platform {

// Copies the movie codec section (virtual address 0x264400, virtual size 0x27B6C) out of
// default.xbe into `section`, sized to the virtual size plus 64 zero bytes and indexed by
// virtual address minus 0x264400. False, with `section` empty, for a file that is not an XBE,
// has no such section, or whose section does not start with the codec's first code bytes.
bool ExtractCodecSection(std::vector<std::uint8_t>& section, const std::vector<std::uint8_t>& xbe);

}  // namespace zov::platform
