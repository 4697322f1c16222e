#pragma once
// Key lookup shared by the controllers. `cursor` holds the index of the key used last;
// it only speeds up the search, so any value is safe.
#include <cstdint>
#include <vector>

#include "scene/NiAnimationKeys.h"
#include "scene/Quaternion.h"

namespace zov::ni {

// 0 for an empty group. Linear and quadratic groups interpolate; every other key type
// holds the earlier key's value.
float InterpolateFloatKeys(const NiFloatKeyGroup& group, float time, std::uint32_t& cursor);
NiPoint3 InterpolatePosKeys(const NiPosKeyGroup& group, float time, std::uint32_t& cursor);
// Visibility keys are never interpolated; 0 for no keys.
std::uint8_t LookupVisKey(const std::vector<NiVisKey>& keys, float time, std::uint32_t& cursor);
// The rotation of three angle groups, combined in the record's axis order.
Quaternion EvaluateEulerRotation(NiEulerRotKeys& euler, float time);

}  // namespace zov::ni
