/*
 * Wraps a Direct3D 11 device for tests: it makes targets, buffers and shaders, and brings pictures
 * back to the CPU. Create must succeed first, or the caller must fill the members itself, as the
 * other methods work on that device and context. A picture's path runs from MakeTarget through
 * BindTarget and the caller's own draw to Read.
 */
#include "tests/platform/TestDevice.h"

#include <SDL3/SDL.h>

#include <cstring>

namespace zov::testing {

void UseOffscreenVideo() { SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen"); }

bool TestDevice::Create() {
  UseOffscreenVideo();
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                               device.GetAddressOf(), nullptr, context.GetAddressOf()))) {
    return false;
  }
  return SUCCEEDED(context->QueryInterface(context1.GetAddressOf()));
}

ComPtr<ID3D11Texture2D> TestDevice::MakeTarget(UINT width, UINT height, ComPtr<ID3D11RenderTargetView>* view,
                                               ComPtr<ID3D11ShaderResourceView>* shaderView) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()))) return {};
  // ReleaseAndGetAddressOf lets a caller reuse a view pointer from an earlier target without
  // leaking the old view.
  if (view) device->CreateRenderTargetView(texture.Get(), nullptr, view->ReleaseAndGetAddressOf());
  if (shaderView) device->CreateShaderResourceView(texture.Get(), nullptr, shaderView->ReleaseAndGetAddressOf());
  return texture;
}

std::vector<std::uint32_t> TestDevice::Read(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  // A staging texture may have no bind flags. Size, format and mip count stay those of the source,
  // because CopyResource needs the two to match.
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ComPtr<ID3D11Texture2D> staging;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return {};
  context->CopyResource(staging.Get(), texture);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
  std::vector<std::uint32_t> texels(std::size_t{desc.Width} * desc.Height);
  // Rows are copied one by one because RowPitch may exceed the 4 bytes per texel: 3 texels take 12
  // bytes, but the next row may start at 16.
  for (UINT y = 0; y < desc.Height; ++y) {
    std::memcpy(&texels[std::size_t{y} * desc.Width], static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                desc.Width * 4);
  }
  context->Unmap(staging.Get(), 0);
  return texels;
}

ComPtr<ID3D11VertexShader> TestDevice::VertexShader(const std::string& glsl) {
  ComPtr<ID3D11VertexShader> shader;
  // The GLSL text itself goes in where Direct3D takes compiled bytecode.
  device->CreateVertexShader(glsl.data(), glsl.size(), nullptr, shader.GetAddressOf());
  return shader;
}

ComPtr<ID3D11PixelShader> TestDevice::PixelShader(const std::string& glsl) {
  ComPtr<ID3D11PixelShader> shader;
  device->CreatePixelShader(glsl.data(), glsl.size(), nullptr, shader.GetAddressOf());
  return shader;
}

ComPtr<ID3D11Buffer> TestDevice::Buffer(UINT bind, const void* data, UINT size, D3D11_USAGE usage) {
  // Only a dynamic buffer gets CPU write access here; the default immutable usage needs data,
  // since it cannot be filled later.
  D3D11_BUFFER_DESC desc{size, usage, bind, usage == D3D11_USAGE_DYNAMIC ? UINT{D3D11_CPU_ACCESS_WRITE} : 0u, 0, 0};
  const D3D11_SUBRESOURCE_DATA init{data, 0, 0};
  ComPtr<ID3D11Buffer> buffer;
  device->CreateBuffer(&desc, data ? &init : nullptr, buffer.GetAddressOf());
  return buffer;
}

void TestDevice::BindTarget(ID3D11RenderTargetView* view, UINT width, UINT height, ID3D11DepthStencilView* depth) {
  // ClearState drops shaders and buffers too, so a caller sets those after this call.
  context->ClearState();
  context->OMSetRenderTargets(1, &view, depth);
  const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context->RSSetViewports(1, &viewport);
}

}  // namespace zov::testing
