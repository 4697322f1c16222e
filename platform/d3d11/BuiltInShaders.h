#pragma once
// The layer's own shader programs, in the form CreateVertexShader and CreatePixelShader
// take: the full-viewport blit and the rectangle clear that the device draws with.

#include <cstddef>

namespace zov::platform::d3d11 {

struct ShaderCode {
  const char* text;
  std::size_t size;
};

// No vertex input: vertex i of a 4-vertex strip covers the viewport, u = i & 1, v = i >> 1,
// at position (2u - 1, 1 - 2v, 0, 1) with texture coordinate (u, v).
ShaderCode BlitVertexShaderCode();
// Samples resource and sampler slot 4 and writes (r, g, b, 1).
ShaderCode BlitPixelShaderCode();
// No vertex input: constant buffer 1 holds clearRect, clearColor and clearZ (float4 each);
// vertex i of a 4-vertex strip is at (i & 1 ? clearRect.z : clearRect.x,
// i & 2 ? clearRect.w : clearRect.y, clearZ.x, 1).
ShaderCode ClearVertexShaderCode();
// Writes clearColor.
ShaderCode ClearPixelShaderCode();

}  // namespace zov::platform::d3d11
