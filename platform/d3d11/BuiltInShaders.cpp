/*
 * Holds the GLSL text of two shader pairs, one copying a texture over the whole viewport and one
 * filling a rectangle with a colour, and hands each out as a pointer and length. The vertex stages
 * build their corners from gl_VertexID, so no vertex buffer is needed. The text is static, so
 * callers never free it.
 */
#include "platform/d3d11/BuiltInShaders.h"

namespace zov::platform::d3d11 {

namespace {

// Position y is flipped against v so that row 0 lands at the top: vertex 0 goes to (-1, 1), vertex
// 3 to (1, -1).
constexpr char kBlitVertexShader[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec2 texCoord;
void main() {
  int u = gl_VertexID & 1;
  int v = gl_VertexID >> 1;
  texCoord = vec2(u, v);
  gl_Position = vec4(2.0 * float(u) - 1.0, 1.0 - 2.0 * float(v), 0.0, 1.0);
}
)";

constexpr char kBlitPixelShader[] = R"(#version 450
layout(location = 0) in vec2 texCoord;
layout(binding = 4) uniform sampler2D blitTex;
layout(location = 0) out vec4 color;
void main() {
  color = vec4(texture(blitTex, texCoord).rgb, 1.0);
}
)";

constexpr char kClearVertexShader[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
layout(std140, binding = 1) uniform ClearCB {
  vec4 clearRect;
  vec4 clearColor;
  vec4 clearZ;
};
void main() {
  float x = (gl_VertexID & 1) != 0 ? clearRect.z : clearRect.x;
  float y = (gl_VertexID & 2) != 0 ? clearRect.w : clearRect.y;
  gl_Position = vec4(x, y, clearZ.x, 1.0);
}
)";

// ClearCB must match the vertex stage's declaration, as both read the same buffer layout.
constexpr char kClearPixelShader[] = R"(#version 450
layout(std140, binding = 1) uniform ClearCB {
  vec4 clearRect;
  vec4 clearColor;
  vec4 clearZ;
};
layout(location = 0) out vec4 color;
void main() {
  color = clearColor;
}
)";

}  // namespace

// The 1 subtracted here and below leaves out the terminating null.
ShaderCode BlitVertexShaderCode() { return {kBlitVertexShader, sizeof kBlitVertexShader - 1}; }
ShaderCode BlitPixelShaderCode() { return {kBlitPixelShader, sizeof kBlitPixelShader - 1}; }
ShaderCode ClearVertexShaderCode() { return {kClearVertexShader, sizeof kClearVertexShader - 1}; }
ShaderCode ClearPixelShaderCode() { return {kClearPixelShader, sizeof kClearPixelShader - 1}; }

}  // namespace zov::platform::d3d11
