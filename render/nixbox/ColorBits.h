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
