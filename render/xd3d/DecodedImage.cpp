/*
 * Turns the pixel bytes of a scene texture into levels ready for upload. Uncompressed texels are
 * widened one by one to RGBA8 through their channel masks, while DXT blocks are copied unchanged
 * and only labelled with their kind. The image is reset before anything is checked, so a failed
 * call can leave a size and a kind behind but no levels.
 */
#include "render/xd3d/DecodedImage.h"

#include <bit>

#include "scene/NiPixelData.h"

namespace zov::render::xd3d {

namespace {

enum PixelFormat : std::uint32_t { kPixelRgb = 0, kPixelRgba = 1, kPixelDxt1 = 4, kPixelDxt3 = 5, kPixelDxt5 = 6 };

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

std::uint8_t ExpandChannel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t defaultValue) {
  if (mask == 0) return defaultValue;
  // The bit count of the mask gives the largest field value, which fits the shift below only when
  // the mask's bits are adjacent. 64 bits are needed because a full 32-bit mask shifts by 32. Half
  // of max is added to round: under mask 0xF800 a field of 16 gives (16 * 255 + 15) / 31 = 132.
  const std::uint64_t max = (std::uint64_t{1} << std::popcount(mask)) - 1;
  const std::uint64_t value = (pixel & mask) >> std::countr_zero(mask);
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

bool DecodePixelData(const ni::NiPixelData& data, DecodedImage& image, std::string* error) {
  image = DecodedImage{};
  if (data.mipLevels.empty()) return Fail(error, "no mip levels");
  image.width = data.mipLevels[0].width;
  image.height = data.mipLevels[0].height;
  const std::uint64_t available = data.pixels.size();

  switch (data.pixelFormat) {
    case kPixelRgb:
    case kPixelRgba: {
      if (data.bitsPerPixel != 16 && data.bitsPerPixel != 32) {
        return Fail(error, "unsupported bits per pixel " + std::to_string(data.bitsPerPixel));
      }
      const std::uint32_t texelBytes = data.bitsPerPixel / 8;
      image.kind = DecodedKind::kRgba8;
      for (const ni::NiPixelData::MipLevel& mip : data.mipLevels) {
        const std::uint64_t texels = std::uint64_t{mip.width} * mip.height;
        // Stops at the first level that does not fit instead of skipping it, so that an index into
        // levels stays the mip number.
        if (std::uint64_t{mip.offset} + texels * texelBytes > available) break;
        std::vector<std::uint8_t> level(texels * 4);
        const std::uint8_t* source = data.pixels.data() + mip.offset;
        for (std::uint64_t i = 0; i < texels; ++i, source += texelBytes) {
          std::uint32_t pixel = source[0] | (source[1] << 8);
          // Texels are read low byte first; a 16-bit texel leaves the upper half 0.
          if (texelBytes == 4) pixel |= (std::uint32_t{source[2]} << 16) | (std::uint32_t{source[3]} << 24);
          level[i * 4 + 0] = ExpandChannel(pixel, data.redMask, 0);
          level[i * 4 + 1] = ExpandChannel(pixel, data.greenMask, 0);
          level[i * 4 + 2] = ExpandChannel(pixel, data.blueMask, 0);
          level[i * 4 + 3] = ExpandChannel(pixel, data.alphaMask, 255);
        }
        image.levels.push_back(std::move(level));
      }
      if (image.levels.empty()) return Fail(error, "truncated pixel data");
      return true;
    }
    case kPixelDxt1:
    case kPixelDxt3:
    case kPixelDxt5: {
      image.kind = data.pixelFormat == kPixelDxt1   ? DecodedKind::kBc1
                   : data.pixelFormat == kPixelDxt3 ? DecodedKind::kBc2
                                                    : DecodedKind::kBc3;
      const std::uint64_t blockBytes = data.pixelFormat == kPixelDxt1 ? 8 : 16;
      for (const ni::NiPixelData::MipLevel& mip : data.mipLevels) {
        // Sides round up to whole blocks: a 2 x 2 DXT1 level still takes one block of 8 bytes.
        const std::uint64_t size =
            ((std::uint64_t{mip.height} + 3) / 4) * ((std::uint64_t{mip.width} + 3) / 4) * blockBytes;
        if (std::uint64_t{mip.offset} + size > available) break;
        const auto first = data.pixels.begin() + mip.offset;
        image.levels.emplace_back(first, first + static_cast<std::ptrdiff_t>(size));
      }
      if (image.levels.empty()) return Fail(error, "truncated DXT data");
      return true;
    }
    default:
      return Fail(error, "unsupported pixel format " + std::to_string(data.pixelFormat));
  }
}

}  // namespace zov::render::xd3d
