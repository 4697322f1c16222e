/*
 * Helpers that let tests run without a display and inspect what a texture holds. ReadTexture
 * copies the whole texture into a CPU-readable staging twin, maps one level and packs its rows
 * into a vector. If the twin cannot be created or mapped, the vector is empty.
 */
#include "tests/render/D3D11TestSupport.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

namespace zov::render::test {

using namespace platform::d3d11;

void UseOffscreenVideo() { SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen"); }

std::vector<std::uint32_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                                       std::uint32_t level) {
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return {};
  context->CopyResource(staging.Get(), texture);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(context->Map(staging.Get(), level, D3D11_MAP_READ, 0, &mapped))) return {};
  const UINT width = std::max<UINT>(1, desc.Width >> level), height = std::max<UINT>(1, desc.Height >> level);
  std::vector<std::uint32_t> texels(std::size_t{width} * height);
  for (UINT y = 0; y < height; ++y) {
    // Rows are copied singly because RowPitch may exceed width * 4; the format must have 4-byte
    // texels.
    std::memcpy(&texels[std::size_t{y} * width], static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                width * 4);
  }
  context->Unmap(staging.Get(), level);
  return texels;
}

}  // namespace zov::render::test
