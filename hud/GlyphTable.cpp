/*
 * Decodes little-endian byte pairs into the word array, checking the size before any word changes.
 */
#include "hud/GlyphTable.h"

namespace zov::game {

bool GlyphTable::Load(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBytes) return false;
  for (std::size_t i = 0; i < kWords; ++i) {
    words_[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return true;
}

}  // namespace zov::game
