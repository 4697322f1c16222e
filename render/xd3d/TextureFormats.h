#pragma once
// Arithmetic of Xbox texture data shared by the device, the texture manager and the
// back end's upload: bits per texel, the size of one mip level and the swizzle order.
#include <cstdint>
#include <vector>

namespace zov::render::xd3d {

// Xbox texture format codes this system handles.
enum TextureFormat : std::uint32_t {
  kFormatA1R5G5B5 = 2,
  kFormatX1R5G5B5 = 3,
  kFormatA4R4G4B4 = 4,
  kFormatR5G6B5 = 5,
  kFormatA8R8G8B8 = 6,
  kFormatX8R8G8B8 = 7,
  kFormatP8 = 11,
  kFormatDxt1 = 12,
  kFormatDxt3 = 14,
  kFormatDxt5 = 15,
  kFormatDefaultColorSurface = 30,
  kFormatYuy2 = 36,
  kFormatDefaultDepthSurface = 42,
};

// Address of the game executable's table of texel sizes, indexed by format code.
inline constexpr std::uint32_t kTexelSizeTableAddress = 0x158864;

// Bits per texel; codes without a fixed size are looked up in the game executable's table.
std::uint32_t BitsPerTexel(std::uint32_t format);
// Bytes of one level of the given size (DXT formats in whole 4 x 4 blocks). 64-bit so
// that no size a caller may pass can wrap.
std::uint64_t SurfaceSize(std::uint32_t format, std::uint32_t width, std::uint32_t height);
bool IsSwizzledFormat(std::uint32_t format);

// Index of texel (x, y) in a swizzled level of width w and height h: the bits of x and y
// interleaved from the lowest upward, x first, each axis only while its size has bits left.
std::uint32_t SwizzledTexelIndex(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                 std::uint32_t height);

// The same index for a whole level: it is the or of a part made of x's bits alone and a part
// made of y's alone, so each is worked out once per column and once per row.
class SwizzledLevel {
 public:
  SwizzledLevel(std::uint32_t width, std::uint32_t height);
  // x below the width, y below the height.
  std::uint32_t Index(std::uint32_t x, std::uint32_t y) const { return columns_[x] | rows_[y]; }
  std::uint32_t Column(std::uint32_t x) const { return columns_[x]; }
  std::uint32_t Row(std::uint32_t y) const { return rows_[y]; }

 private:
  std::vector<std::uint32_t> columns_, rows_;
};

// Byte offset of `level` in a texture whose levels lie one after another, level 0 first,
// each half the size of the one before (never below 1 x 1).
std::uint64_t LevelOffset(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                          std::uint32_t level);

}  // namespace zov::render::xd3d
