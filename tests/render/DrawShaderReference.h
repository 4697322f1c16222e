#pragma once
// A plain CPU model of the draw shaders' arithmetic, written from their description, that
// read-back tests compare rendered pixels against.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d11/D3D11.h"
#include "render/xd3d/D3D11DrawShaders.h"

namespace zov::testing {

using F4 = std::array<float, 4>;

// An RGBA8 texture as uploaded (R in the low byte), sampled nearest with wrapping.
struct RefTexture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> texels;
};

struct RefVertexOut {
  F4 clip{};
  F4 diffuse{};
  F4 specular{};
  float fog = 1.0f;
  std::array<F4, 4> texCoords{};
};

struct RefPixel {
  F4 color{};
  bool discarded = false;
  // A texture coordinate fell within a hair of a texel edge, where nearest sampling on
  // the GPU may pick either neighbour; the case should be moved.
  bool onTexelEdge = false;
};

RefVertexOut ReferenceVertex(const render::xd3d::DrawConstants& c, const render::xd3d::DrawVertex& v);

// Where a clip-space position lands in the render target, in pixels, for the viewport
// (x, y, width, height).
void ReferenceScreen(const F4& clip, const float viewport[4], float* x, float* y);

// The pixel shader on the attributes of one vertex (as a point draws them). textures[s]
// may be null for a stage without one (it reads as zero).
RefPixel ReferencePixel(const render::xd3d::DrawConstants& c, const RefVertexOut& in,
                        const std::array<const RefTexture*, 4>& textures);

// Output-merger blending of a source over a destination colour.
F4 ReferenceBlend(const F4& source, const F4& destination, const platform::d3d11::D3D11_RENDER_TARGET_BLEND_DESC& desc,
                  const F4& blendFactor);

// A colour as an RGBA8 texel (R in the low byte), each channel rounded from 0..1.
std::uint32_t ToTexel(const F4& color);
F4 FromTexel(std::uint32_t texel);

}  // namespace zov::testing
