#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace zov::game {

// The `.fnt` glyph table: little-endian 16-bit words. Words 0 to 3 are the texture width
// and height in texels, the line height on the 480-row grid and the space advance on the
// 640-column grid; word 4 is spare; then five words per byte value k (spare, u, v, width,
// height). Bytes past the table are ignored.
class GlyphTable {
 public:
  static constexpr std::size_t kWords = 5 + 5 * 256;
  static constexpr std::size_t kBytes = 2 * kWords;  // 2570
  // A glyph this wide would make the 640 / width quotient 0 (an infinite advance); such
  // glyphs, 0xFFFE among them, count as missing like width 0.
  static constexpr std::uint16_t kMaxGlyphWidth = 640;
  static constexpr std::uint16_t kMaxLineHeight = 480;

  struct Glyph {
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
  };

  // False, leaving the table as it was, when fewer than kBytes are given.
  bool Load(std::span<const std::uint8_t> bytes);

  std::uint16_t TextureWidth() const { return words_[0]; }
  std::uint16_t TextureHeight() const { return words_[1]; }
  std::uint16_t LineHeight() const { return words_[2]; }
  std::uint16_t SpaceAdvance() const { return words_[3]; }
  Glyph GlyphAt(std::uint8_t k) const {
    const std::uint16_t* g = &words_[5 + 5 * k];
    return {g[1], g[2], g[3], g[4]};
  }
  static bool IsMissingWidth(std::uint16_t width) { return width == 0 || width > kMaxGlyphWidth; }

 private:
  std::uint16_t words_[kWords] = {};
};

}  // namespace zov::game
