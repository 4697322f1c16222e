#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::ni {
class NiPixelData;
}

namespace zov::render::xd3d {

enum class DecodedKind : std::uint32_t { kRgba8 = 0, kBc1 = 1, kBc2 = 2, kBc3 = 3 };

// A texture ready for upload: RGBA8 levels hold R, G, B, A per texel, rows top to bottom
// without padding; block levels hold the 4 x 4 blocks as stored.
struct DecodedImage {
  DecodedKind kind = DecodedKind::kRgba8;
  std::uint32_t width = 0;  // of level 0
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> levels;  // level 0 first
};

// Decodes the pixel data of a scene texture. Levels after the first that the pixel bytes do
// not hold are dropped. On false, `error` (when given) says why.
bool DecodePixelData(const ni::NiPixelData& data, DecodedImage& image, std::string* error);

// The channel of `pixel` under `mask`, scaled to 0..255 with rounding; `defaultValue` for an
// empty mask.
std::uint8_t ExpandChannel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t defaultValue);

}  // namespace zov::render::xd3d
