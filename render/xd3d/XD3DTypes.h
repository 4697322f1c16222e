/*
 * Supplies the plain value types and array sizes that the device state is built from. XD3DState
 * sizes its arrays by the counts here and holds the matrix, viewport, material and light records
 * by value. The state enumerators index those arrays directly, so renderStates[kRsZBias] is
 * element 149 of 166.
 */
#pragma once
// Records of the emulated device in the layout of the Xbox Direct3D 8 interface.
#include <cstdint>

namespace zov::render::xd3d {

inline constexpr std::uint32_t kRenderStateCount = 166;
inline constexpr std::uint32_t kStageCount = 4;
inline constexpr std::uint32_t kStageStateCount = 32;
inline constexpr std::uint32_t kTransformCount = 10;

// Xbox render-state numbers with a meaning inside the device itself.
enum RenderState : std::uint32_t {
  kRsSlopeScaleDepthBias = 77,
  kRsDepthBias = 78,
  // Both ends belong to the range, so a loop over it must include kRsDepthOffsetEnableLast; it
  // covers three states.
  kRsDepthOffsetEnableFirst = 79,  // 79 to 81
  kRsDepthOffsetEnableLast = 81,
  kRsZEnable = 143,
  kRsZBias = 149,
  kRsYuvEnable = 160,
};

// Xbox texture-stage-state numbers the device writes itself.
enum StageState : std::uint32_t {
  kTssColorOp = 12,
  kTssAlphaOp = 16,
  kTssTexCoordIndex = 28,
};

// Row-major, row-vector convention.
struct XD3DMatrix {
  // All zero by default, which is not the identity; Identity() has to be asked for. With row
  // vectors a translation sits in m[3][0] to m[3][2].
  float m[4][4] = {};
  static XD3DMatrix Identity();
  bool operator==(const XD3DMatrix&) const = default;
};

struct XD3DViewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
  // Floats compare by value: -0 equals 0, and a NaN makes a record unequal even to itself.
  bool operator==(const XD3DViewport&) const = default;
};

struct XD3DColorValue {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const XD3DColorValue&) const = default;
};

struct XD3DVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const XD3DVector&) const = default;
};

struct XD3DMaterial {
  XD3DColorValue diffuse;
  XD3DColorValue ambient;
  XD3DColorValue specular;
  XD3DColorValue emissive;
  float power = 0.0f;
  bool operator==(const XD3DMaterial&) const = default;
};

// Numbering starts at 1, so the 0 in a default XD3DLight is none of these types.
enum LightType : std::uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

struct XD3DLight {
  std::uint32_t type = 0;
  XD3DColorValue diffuse;
  XD3DColorValue specular;
  XD3DColorValue ambient;
  XD3DVector position;
  XD3DVector direction;
  float range = 0.0f;
  float falloff = 0.0f;
  float attenuation0 = 0.0f;
  float attenuation1 = 0.0f;
  float attenuation2 = 0.0f;
  float theta = 0.0f;
  float phi = 0.0f;
  bool operator==(const XD3DLight&) const = default;
};

struct XD3DRect {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
};

}  // namespace zov::render::xd3d
