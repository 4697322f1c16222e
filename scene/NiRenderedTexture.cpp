#include "scene/NiRenderedTexture.h"

#include <bit>

#include "scene/NiRenderer.h"

namespace zov::ni {

NiRenderedTexture::NiRenderedTexture() = default;
NiRenderedTexture::~NiRenderedTexture() = default;

NiPointer<NiRenderedTexture> NiRenderedTexture::Create(std::uint32_t width, std::uint32_t height,
                                                       NiRenderer* renderer) {
  if (!renderer || !std::has_single_bit(width) || !std::has_single_bit(height)) return nullptr;
  NiPointer<NiRenderedTexture> texture = NiNew<NiRenderedTexture>();
  texture->width = width;
  texture->height = height;
  if (!renderer->CreateRenderTarget(texture.Get())) return nullptr;
  return texture;
}

}  // namespace zov::ni
