#pragma once
#include <algorithm>
#include <cstdint>

#include "movies/xmv/XmvCodecTables.h"

namespace xmv {

// A value clamped to the 16-bit range.
inline std::int16_t Saturate16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

// Inverse transforms of the video codec. Coefficients are 16-bit; results are saturated to
// 16 bits. Outputs are row-major (out[row * width + column]).

// 8x8 with a constant set. `inter` enables the shortcut of inter blocks for pairs of
// coefficient groups that hold only their first value.
void InverseTransform8x8(const std::int16_t* coefficients, const TransformSet& set, bool inter,
                         std::int16_t* out);
// One 8-wide, 4-high half: 4 rows of 8 coefficients in, 4 rows of 8 values out.
void InverseTransform8x4(const std::int16_t* coefficients, std::int16_t* out);
// One 4-wide, 8-high half: 8 rows of 4 coefficients in, 8 rows of 4 values out.
void InverseTransform4x8(const std::int16_t* coefficients, std::int16_t* out);

}  // namespace xmv
