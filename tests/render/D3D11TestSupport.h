#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d11/D3D11.h"

namespace zov::render::test {

// RGBA8 texel as read back: R in the low byte.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
inline std::uint32_t Channel(std::uint32_t texel, int index) { return (texel >> (8 * index)) & 0xFF; }

// Selects SDL's offscreen video driver, so devices and windows need no display.
void UseOffscreenVideo();

// The texels of one level of a texture, through a staging copy, row by row from the top
// (4 bytes each for RGBA8; depth in the low 24 bits and stencil above for depth textures).
std::vector<std::uint32_t> ReadTexture(platform::d3d11::ID3D11Device* device,
                                       platform::d3d11::ID3D11DeviceContext* context,
                                       platform::d3d11::ID3D11Texture2D* texture, std::uint32_t level = 0);

}  // namespace zov::render::test
