/*
 * Computes where a texel or a mip level lies in Xbox texture memory. Level offsets are sums of
 * surface sizes, and those rest on the bits per texel, which for some formats come from a table in
 * the game executable, so its image must be available by then. Swizzled positions are worked out
 * from the coordinates and the level's size alone.
 */
#include "render/xd3d/TextureFormats.h"

#include <algorithm>

#include "gamedata/XbeImage.h"

namespace zov::render::xd3d {

std::uint32_t BitsPerTexel(std::uint32_t format) {
  switch (format) {
    case kFormatDxt1:
      return 4;
    case kFormatDxt3:
    case kFormatDxt5:
      return 8;
    case kFormatYuy2:
      return 16;
    default:
      break;
  }
  if (format >= 102) return 32;
  // Codes up to 101 index the executable's one-byte table: 0 and 1 are the 8- and 16-bit
  // classes, every other value 32 bits.
  const std::uint8_t sizeClass = platform::GetXbeImage().ByteAt(kTexelSizeTableAddress + format);
  return sizeClass == 0 ? 8 : sizeClass == 1 ? 16 : 32;
}

std::uint64_t SurfaceSize(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  if (format == kFormatDxt1 || format == kFormatDxt3 || format == kFormatDxt5) {
    const std::uint64_t blocksWide = std::max<std::uint64_t>(1, (std::uint64_t{width} + 3) / 4);
    const std::uint64_t blocksHigh = std::max<std::uint64_t>(1, (std::uint64_t{height} + 3) / 4);
    return blocksWide * blocksHigh * (format == kFormatDxt1 ? 8 : 16);
  }
  // A side of 0 counts as 1, so no level has size 0. The DXT formats have returned by now, so the
  // bits per texel are 8, 16 or 32 and the division is exact.
  return std::max<std::uint64_t>(1, width) * std::max<std::uint64_t>(1, height) * BitsPerTexel(format) / 8;
}

bool IsSwizzledFormat(std::uint32_t format) {
  return format <= 7 || format == 25 || format == 26 || (format >= 40 && format <= 45) || format == 50 ||
         (format >= 56 && format <= 60);
}

std::uint32_t SwizzledTexelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                 std::uint32_t height) {
  std::uint32_t index = 0;
  std::uint32_t bit = 1;
  // The step is 64-bit because a 32-bit one would wrap to 0 for sides above 2^31 and never end the
  // loop. In an 8 x 2 level, (5, 1) takes x bit 0, y bit 0, then x bits 1 and 2, giving binary
  // 1011 = 11.
  for (std::uint64_t step = 1; step < width || step < height; step <<= 1) {
    if (step < width) {
      if (x & step) index |= bit;
      bit <<= 1;
    }
    if (step < height) {
      if (y & step) index |= bit;
      bit <<= 1;
    }
  }
  return index;
}

// With the other coordinate at 0 its bits stay clear but still take up their places, so the two
// parts never overlap and can be or-ed.
SwizzledLevel::SwizzledLevel(std::uint32_t width, std::uint32_t height) : columns_(width), rows_(height) {
  for (std::uint32_t x = 0; x < width; ++x) columns_[x] = SwizzledTexelIndex(x, 0, width, height);
  for (std::uint32_t y = 0; y < height; ++y) rows_[y] = SwizzledTexelIndex(0, y, width, height);
}

std::uint64_t LevelOffset(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                          std::uint32_t level) {
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < level; ++i) {
    offset += SurfaceSize(format, width, height);
    width = std::max<std::uint32_t>(1, width / 2);
    height = std::max<std::uint32_t>(1, height / 2);
    // Past 32 halvings every level is 1 x 1: the rest is one multiplication.
    if (width == 1 && height == 1) {
      // The current level is already counted, hence the minus 1. For level 5 of a 4 x 4 texture
      // with 32-bit texels: 64 + 16, then 3 levels of 4 bytes, giving 92.
      offset += std::uint64_t{level - i - 1} * SurfaceSize(format, 1, 1);
      break;
    }
  }
  return offset;
}

}  // namespace zov::render::xd3d
