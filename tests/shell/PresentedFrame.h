/*
 * Copies the pixels behind the window back for a test to check, reaching the swap chain through
 * the App's renderer and its device; a missing renderer, device, swap chain or buffer gives an
 * empty image.
 */
#pragma once
#include "platform/d3d11/D3D11.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "shell/App.h"
#include "tests/render/D3D11TestSupport.h"

namespace zov::testing {

// The picture in the window: buffer 0 of the swap chain, which keeps what was presented.
inline render::test::RgbaImage Presented(game::app::App& app) {
  auto* renderer = static_cast<render::nixbox::NiXBoxRenderer*>(app.services.renderer);
  auto* device = renderer != nullptr ? dynamic_cast<render::xd3d::D3D11Device*>(renderer->GetDevice()) : nullptr;
  if (device == nullptr || device->GetSwapChain() == nullptr) return {};
  platform::d3d11::ID3D11Texture2D* buffer = nullptr;
  if (device->GetSwapChain()->GetBuffer(0, &buffer) != 0 || buffer == nullptr) return {};
  platform::d3d11::D3D11_TEXTURE2D_DESC desc{};
  buffer->GetDesc(&desc);
  render::test::RgbaImage image{desc.Width, desc.Height,
                                render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), buffer)};
  // GetBuffer added a reference; holding on to it would make a later ResizeBuffers on the swap
  // chain fail.
  buffer->Release();
  return image;
}

}  // namespace zov::testing
