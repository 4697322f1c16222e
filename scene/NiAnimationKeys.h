#pragma once
// Key records and key groups of the animation data objects. A group's key type says
// which fields the file stored: 1 linear, 2 with tangents, 3 tension/bias/continuity
// (rotations also 4: Euler angle groups). Fields a type does not store stay zero.
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"

namespace zov::ni {

struct NiFloatKey {
  float time = 0.0f;
  float value = 0.0f;
  float forwardTangent = 0.0f;
  float backwardTangent = 0.0f;
  float tension = 0.0f;
  float bias = 0.0f;
  float continuity = 0.0f;
};

struct NiPosKey {
  float time = 0.0f;
  NiPoint3 value;
  NiPoint3 forwardTangent;
  NiPoint3 backwardTangent;
  float tension = 0.0f;
  float bias = 0.0f;
  float continuity = 0.0f;
};

struct NiRotKey {
  float time = 0.0f;
  float w = 1.0f;  // quaternion w, x, y, z
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float tension = 0.0f;
  float bias = 0.0f;
  float continuity = 0.0f;
};

struct NiFloatKeyGroup {
  std::uint32_t type = 0;
  std::vector<NiFloatKey> keys;
};

struct NiPosKeyGroup {
  std::uint32_t type = 0;
  std::vector<NiPosKey> keys;
};

// Three angle groups (radians) combined in the order that axisOrder names.
struct NiEulerRotKeys {
  std::uint8_t axisOrder = 0;
  NiFloatKeyGroup angles[3];      // x, y, z
  std::uint32_t cursors[3] = {};  // last key used per group
};

struct NiRotKeyGroup {
  std::uint32_t type = 0;
  std::vector<NiRotKey> keys;             // types 1 to 3
  std::vector<NiEulerRotKeys> eulerKeys;  // type 4
};

struct NiVisKey {
  float time = 0.0f;
  std::uint8_t visible = 0;
};

}  // namespace zov::ni
