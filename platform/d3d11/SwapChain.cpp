#include "platform/d3d11/D3D11.h"
#include "platform/d3d11/DeviceCore.h"
#include "platform/d3d11/GlFunctions.h"

#include <SDL3/SDL_video.h>

namespace zov::platform::d3d11 {

HRESULT IDXGIFactory::MakeWindowAssociation(WindowHandle, UINT flags) {
  associationFlags_ = flags;
  return S_OK;
}

IDXGISwapChain::IDXGISwapChain(std::shared_ptr<DeviceCore> core, ID3D11Device* device,
                               const DXGI_SWAP_CHAIN_DESC& desc)
    : core_(std::move(core)), device_(device), desc_(desc) {
  *factory_.GetAddressOf() = new IDXGIFactory;
}

IDXGISwapChain::~IDXGISwapChain() = default;

HRESULT IDXGISwapChain::MakeBackBuffer() {
  if (desc_.BufferDesc.Width == 0 || desc_.BufferDesc.Height == 0) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(core_->window, &w, &h);
    if (desc_.BufferDesc.Width == 0) desc_.BufferDesc.Width = static_cast<UINT>(w > 0 ? w : 1);
    if (desc_.BufferDesc.Height == 0) desc_.BufferDesc.Height = static_cast<UINT>(h > 0 ? h : 1);
  }
  D3D11_TEXTURE2D_DESC td{};
  td.Width = desc_.BufferDesc.Width;
  td.Height = desc_.BufferDesc.Height;
  td.MipLevels = 1;
  td.ArraySize = 1;
  td.Format = desc_.BufferDesc.Format;
  td.SampleDesc = {1, 0};
  td.Usage = D3D11_USAGE_DEFAULT;
  td.BindFlags = D3D11_BIND_RENDER_TARGET;
  if (desc_.BufferUsage & DXGI_USAGE_SHADER_INPUT) td.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
  return device_->CreateTexture2D(&td, nullptr, backBuffer_.ReleaseAndGetAddressOf());
}

HRESULT IDXGISwapChain::Present(UINT syncInterval, UINT) {
  if (!backBuffer_ || !core_->MakeCurrent()) return DXGI_ERROR_INVALID_CALL;
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSizeInPixels(core_->window, &windowWidth, &windowHeight);
  const auto w = static_cast<GLint>(desc_.BufferDesc.Width);
  const auto h = static_cast<GLint>(desc_.BufferDesc.Height);
  // The back buffer's row 0 is the top of the picture and the window's is the bottom; a
  // back buffer of another size than the window is stretched over it.
  gl.NamedFramebufferTexture(core_->readFramebuffer, GL_COLOR_ATTACHMENT0, backBuffer_->glName_, 0);
  gl.NamedFramebufferReadBuffer(core_->readFramebuffer, GL_COLOR_ATTACHMENT0);
  // The window's framebuffer is bound for the copy, not only named: a driver sizes it to the
  // window when it is the bound one (Mesa's software path does so only then), so a window
  // copied into while the context's own framebuffer stayed bound kept the size it was made at.
  // The context's binding is given back.
  GLint drawn = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.BlitNamedFramebuffer(core_->readFramebuffer, 0, 0, 0, w, h, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                          (w == windowWidth && h == windowHeight) ? GL_NEAREST : GL_LINEAR);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
  gl.NamedFramebufferTexture(core_->readFramebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
  const int interval = syncInterval > 0 ? 1 : 0;
  if (interval != swapInterval_) {
    SDL_GL_SetSwapInterval(interval);  // a refusal leaves the driver's own pacing
    swapInterval_ = interval;
  }
  SDL_GL_SwapWindow(core_->window);
  return S_OK;
}

HRESULT IDXGISwapChain::GetBuffer(UINT index, ID3D11Texture2D** buffer) {
  if (!buffer) return E_INVALIDARG;
  *buffer = nullptr;
  if (index != 0 || !backBuffer_) return DXGI_ERROR_INVALID_CALL;
  backBuffer_->AddRef();
  *buffer = backBuffer_.Get();
  return S_OK;
}

HRESULT IDXGISwapChain::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT) {
  if (format != DXGI_FORMAT_UNKNOWN && format != DXGI_FORMAT_R8G8B8A8_UNORM) return E_INVALIDARG;
  if (bufferCount > 16) return E_INVALIDARG;
  if (backBuffer_) {
    const ULONG refs = backBuffer_->AddRef();
    backBuffer_->Release();
    if (refs > 2) return DXGI_ERROR_INVALID_CALL;  // someone else still holds it
  }
  const DXGI_SWAP_CHAIN_DESC old = desc_;
  if (bufferCount != 0) desc_.BufferCount = bufferCount;
  desc_.BufferDesc.Width = width;
  desc_.BufferDesc.Height = height;
  ComPtr<ID3D11Texture2D> previous = backBuffer_;
  const HRESULT hr = MakeBackBuffer();
  if (FAILED(hr)) {
    desc_ = old;
    backBuffer_ = previous;
  }
  return hr;
}

HRESULT IDXGISwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc) const {
  if (!desc) return E_INVALIDARG;
  *desc = desc_;
  return S_OK;
}

HRESULT IDXGISwapChain::GetParent(IDXGIFactory** factory) {
  if (!factory) return E_INVALIDARG;
  factory_->AddRef();
  *factory = factory_.Get();
  return S_OK;
}

}  // namespace zov::platform::d3d11
