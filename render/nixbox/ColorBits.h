#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace zov::render::nixbox {

// c x 255 truncated toward zero, in double precision, as the renderer packs colour
// channels. Values beyond the int range (and NaN, as 0) are held at its ends instead of
// being undefined.
inline std::int32_t ChannelTimes255(float c) {
  const double v = static_cast<double>(c) * 255.0;
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

}  // namespace zov::render::nixbox

namespace zov::render::nixbox {

// 0xAARRGGBB with each channel rint(c x 255): to the nearest integer and not clamped, so
// an out-of-range channel spills into its neighbour's bits as the device format does. A
// channel beyond the int range (and NaN, as 0), which a damaged file's colours may hold, is
// held at the range's ends as ChannelTimes255 does, instead of being undefined.
inline std::uint32_t PackColorRounded(float r, float g, float b, float a) {
  auto channel = [](float c) {
    const float v = std::rint(c * 255.0f);
    std::int32_t i = 0;
    if (std::isnan(v)) {
      i = 0;
    } else if (v <= -2147483648.0f) {
      i = std::numeric_limits<std::int32_t>::min();
    } else if (v >= 2147483648.0f) {
      i = std::numeric_limits<std::int32_t>::max();
    } else {
      i = static_cast<std::int32_t>(v);
    }
    return static_cast<std::uint32_t>(i);
  };
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

}  // namespace zov::render::nixbox
