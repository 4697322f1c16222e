#pragma once
// The one shader pair every emulated draw goes through: the Xbox fixed-function pipeline
// (transforms, vertex lighting, texture-coordinate generation, the four-stage texture
// combiner, alpha test, specular add, fog) in GLSL, with the records it reads.
//
// Flags in the constant buffer are floats that count as set above 0.5; codes (operations,
// arguments, generation modes) are Xbox Direct3D 8 numbers.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d11/BuiltInShaders.h"
#include "platform/d3d11/D3D11.h"

namespace zov::render::xd3d {

// Every Xbox vertex format is widened to this record before a draw.
struct DrawVertex {
  float position[4];  // x, y, z, and rhw for pre-transformed vertices, else 1
  float normal[3];    // 0 when the format has none
  float diffuse[4];   // r, g, b, a in 0..1; 0 when absent
  float specular[4];
  float texCoords[4][4];  // sets 0 to 3; components beyond a set's size are 0
};

struct DrawLight {
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float pos[4];   // eye-space position, light type (1 point, 2 spot, 3 directional)
  float dir[4];   // eye-space direction, range
  float att[4];   // attenuation 0, 1, 2, spot falloff
  float spot[4];  // cos(theta / 2), cos(phi / 2), 0, 0
};

// Constant buffer register b0 of both draw shaders. Matrices are stored row by row in the
// row-vector convention (a point is p x M), as the emulated device holds them.
struct DrawConstants {
  float world[4][4];
  float view[4][4];
  float proj[4][4];
  float texm[4][4][4];  // texture transform of each stage
  float vp[4];          // viewport x, y, width, height (width and height at least 1)
  float ssOffset[4];    // screen-space offset x, y; logical / scaled width, height of the target
  float matDiffuse[4];
  float matAmbient[4];
  float matSpecular[4];
  float matEmissive[4];
  float ambient[4];
  float misc0[4];      // specular power, lighting, colour vertex, normalize normals
  float misc1[4];      // material sources (0 material, 1 diffuse, 2 specular) of diffuse, ambient, specular, emissive
  float misc2[4];      // vertex has normal, diffuse, specular; is pre-transformed
  float misc3[4];      // specular enable, local viewer, fog enable, fog mode (0 linear, 1 exp, 2 exp2)
  float fogParams[4];  // see SetDrawFog; w: 0 fog from specular alpha, 1 range, 2 eye depth
  float fogColor[4];
  float tfactor[4];
  float alphaTest[4];            // enable, compare function 0..7, reference 0..1, flat shading
  std::int32_t tci[4][4];        // per stage: coordinate set, generation mode, transform count, projected
  std::int32_t colorOp[4][4];    // per stage: operation, argument 1, argument 2, argument 0
  std::int32_t alphaOp[4][4];    // likewise for alpha
  std::int32_t stageMisc[4][4];  // per stage: result argument (5 temp), has texture, set size in floats, 0
  std::int32_t lightCount[4];    // x: lights filled, at most 8
  DrawLight lights[8];
  float texScale[4][4];  // per stage: u and v scale, texel holds YUV, 0
};

// Constant buffer register b1 of the rectangle-clear shaders (the layer's built-in pair).
struct ClearConstants {
  float clearRect[4];  // x1, y1, x2, y2 in clip space
  float clearColor[4];
  float clearZ[4];  // x: depth
};

static_assert(sizeof(ClearConstants) == 48);
static_assert(offsetof(ClearConstants, clearColor) == 16);
static_assert(offsetof(ClearConstants, clearZ) == 32);

static_assert(sizeof(DrawVertex) == 124);
static_assert(offsetof(DrawVertex, normal) == 16);
static_assert(offsetof(DrawVertex, diffuse) == 28);
static_assert(offsetof(DrawVertex, specular) == 44);
static_assert(offsetof(DrawVertex, texCoords) == 60);
static_assert(offsetof(DrawVertex, texCoords[3]) == 108);

static_assert(sizeof(DrawLight) == 112);
static_assert(offsetof(DrawLight, pos) == 48);
static_assert(offsetof(DrawLight, spot) == 96);

static_assert(sizeof(DrawConstants) == 1920);
static_assert(offsetof(DrawConstants, view) == 64);
static_assert(offsetof(DrawConstants, proj) == 128);
static_assert(offsetof(DrawConstants, texm) == 192);
static_assert(offsetof(DrawConstants, vp) == 448);
static_assert(offsetof(DrawConstants, ssOffset) == 464);
static_assert(offsetof(DrawConstants, matDiffuse) == 480);
static_assert(offsetof(DrawConstants, matAmbient) == 496);
static_assert(offsetof(DrawConstants, matSpecular) == 512);
static_assert(offsetof(DrawConstants, matEmissive) == 528);
static_assert(offsetof(DrawConstants, ambient) == 544);
static_assert(offsetof(DrawConstants, misc0) == 560);
static_assert(offsetof(DrawConstants, misc1) == 576);
static_assert(offsetof(DrawConstants, misc2) == 592);
static_assert(offsetof(DrawConstants, misc3) == 608);
static_assert(offsetof(DrawConstants, fogParams) == 624);
static_assert(offsetof(DrawConstants, fogColor) == 640);
static_assert(offsetof(DrawConstants, tfactor) == 656);
static_assert(offsetof(DrawConstants, alphaTest) == 672);
static_assert(offsetof(DrawConstants, tci) == 688);
static_assert(offsetof(DrawConstants, colorOp) == 752);
static_assert(offsetof(DrawConstants, alphaOp) == 816);
static_assert(offsetof(DrawConstants, stageMisc) == 880);
static_assert(offsetof(DrawConstants, lightCount) == 944);
static_assert(offsetof(DrawConstants, lights) == 960);
static_assert(offsetof(DrawConstants, texScale) == 1856);

// The input layout of DrawVertex in vertex-buffer slot 0, per vertex.
inline constexpr platform::d3d11::D3D11_INPUT_ELEMENT_DESC kDrawVertexLayout[] = {
    {"POSITION", 0, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, position),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, platform::d3d11::DXGI_FORMAT_R32G32B32_FLOAT, 0, offsetof(DrawVertex, normal),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, diffuse),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 1, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, specular),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, texCoords[0]),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, texCoords[1]),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 2, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, texCoords[2]),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 3, platform::d3d11::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(DrawVertex, texCoords[3]),
     platform::d3d11::D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Vertex shader: inputs as kDrawVertexLayout; outputs at locations 0 diffuse, 1 specular,
// 2 and 3 their flat copies, 4 fog factor (x), 5 to 8 texture coordinates of stages 0 to 3.
platform::d3d11::ShaderCode DrawVertexShaderCode();
// Pixel shader: constant buffer b0, textures and samplers 0 to 3 (one per stage).
platform::d3d11::ShaderCode DrawPixelShaderCode();

// The texture-stage state that decides a draw's pixel work: per stage the colour operation
// and the arguments it reads, the same for alpha, the result argument (1 current, 5 temp),
// whether the stage has a texture, whether its texels hold YUV, and whether it samples at
// all. Words a draw does not read are 0, so draws that do the same work share a key; the
// stages after the first disabled one are all 0. After the stages, whether the draw shades
// flat, tests alpha, adds the specular colour and blends fog (1 or 0 each): a software
// rasteriser pays for each of these per pixel when the shader decides them from the
// constant buffer.
struct DrawPixelVariantKey {
  static constexpr int kWordsPerStage = 12;
  static constexpr int kWordsAfterStages = 4;
  std::array<std::int32_t, 4 * kWordsPerStage + kWordsAfterStages> words{};
  friend auto operator<=>(const DrawPixelVariantKey&, const DrawPixelVariantKey&) = default;
};

DrawPixelVariantKey DrawPixelVariantKeyOf(const DrawConstants& constants);

// The pixel shader with the key's words fixed: it samples only the textures its live stages
// read, runs only their operations and of what follows them only what the draw asks for
// (flat shading, alpha test, specular add, fog). For the constants the key was made from it
// gives what the general shader (DrawPixelShaderCode) gives, to the bit.
std::string DrawPixelShaderVariantText(const DrawPixelVariantKey& key);

// Fills fogParams and the fog mode (misc3.w) from the Xbox fog table mode (0 none, 1 exp,
// 2 exp2, 3 linear), start, end and density, and the range-fog flag. Products are formed in
// double precision; equal start and end give a slope of 8192.
void SetDrawFog(DrawConstants& constants, std::uint32_t tableMode, float start, float end, float density,
                bool rangeFog);

// An Xbox 0xAARRGGBB colour as (r, g, b, a) in 0..1.
void UnpackDrawColor(std::uint32_t color, float out[4]);

}  // namespace zov::render::xd3d
