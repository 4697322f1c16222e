/*
 * Checks a swap chain that presents Direct3D 11 pictures into a hidden SDL OpenGL window under
 * SDL's offscreen driver. SetUp makes the window, a test turns a description from Desc into a
 * chain and device through Create, and TearDown drops those before the window they use. Pictures
 * are read on two paths: a staging copy of the back buffer through TestDevice::Read, and
 * glReadPixels on the window itself. References to a back buffer block a resize, so the resize
 * test releases them one at a time.
 */
#include "tests/platform/TestDevice.h"

#include <GL/glcorearb.h>
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace zov::testing;

class DxgiSwapChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the driver hint when the video subsystem starts, so it has to be set before
    // SDL_InitSubSystem.
    UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("swap chain", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    // The device's context lives on the window: release it first.
    gpu_.context1.Reset();
    gpu_.context.Reset();
    gpu_.device.Reset();
    chain_.Reset();
    // TearDown also runs after SetUp has failed an assertion, when there may be no window.
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  DXGI_SWAP_CHAIN_DESC Desc(UINT w, UINT h) const {
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {w, h, {0, 0}, DXGI_FORMAT_R8G8B8A8_UNORM};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window_;
    desc.Windowed = 1;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    return desc;
  }

  HRESULT Create(const DXGI_SWAP_CHAIN_DESC& desc) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    // One call fills the chain, device and context. context1 is queried only on success, since a
    // refused description leaves no context to ask.
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2,
                                                     D3D11_SDK_VERSION, &desc, chain_.GetAddressOf(),
                                                     gpu_.device.GetAddressOf(), nullptr, gpu_.context.GetAddressOf());
    if (SUCCEEDED(hr)) gpu_.context->QueryInterface(gpu_.context1.GetAddressOf());
    return hr;
  }

  SDL_Window* window_ = nullptr;
  TestDevice gpu_;
  ComPtr<IDXGISwapChain> chain_;
};

TEST_F(DxgiSwapChainTest, PresentsTheBackBufferUprightIntoTheWindowAndKeepsIt) {
  ASSERT_EQ(Create(Desc(64, 48)), S_OK);
  ComPtr<IDXGIFactory> factory;
  ASSERT_EQ(chain_->GetParent(factory.GetAddressOf()), S_OK);
  EXPECT_EQ(factory->MakeWindowAssociation(window_, DXGI_MWA_NO_ALT_ENTER), S_OK);

  ComPtr<ID3D11Texture2D> buffer;
  ASSERT_EQ(chain_->GetBuffer(0, buffer.GetAddressOf()), S_OK);
  ComPtr<ID3D11RenderTargetView> view;
  ASSERT_EQ(gpu_.device->CreateRenderTargetView(buffer.Get(), nullptr, view.GetAddressOf()), S_OK);
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  const D3D11_RECT top{0, 0, 64, 24};
  gpu_.context->ClearRenderTargetView(view.Get(), blue);
  // The rectangle's bottom edge is exclusive: rows 0 to 23 turn red and rows 24 to 47 keep the
  // blue of the clear before it.
  gpu_.context1->ClearView(view.Get(), red, &top, 1);
  ASSERT_EQ(chain_->Present(1, 0), S_OK);

  // Flip-discard lets a driver drop the buffer's content at Present; this chain is held to keeping
  // it.
  std::vector<std::uint32_t> texels = gpu_.Read(buffer.Get());
  EXPECT_EQ(texels[0], Rgba(255, 0, 0));
  EXPECT_EQ(texels[47 * 64], Rgba(0, 0, 255));

  // The window's own rows count from the bottom: its row 0 shows the bottom of the picture.
  auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
  auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  ASSERT_TRUE(readPixels && bindFramebuffer);
  GLint previous = 0;
  reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"))(GL_READ_FRAMEBUFFER_BINDING,
                                                                                 &previous);
  // Framebuffer 0 is the window. The read binding in force is put back afterwards, so the device's
  // context is left as it was found.
  bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::uint32_t bottom = 0, topRow = 0;
  readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &bottom);
  readPixels(0, 47, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &topRow);
  bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  // Alpha is masked off, as a window's framebuffer need not store it.
  EXPECT_EQ(bottom & 0xFFFFFF, Rgba(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(topRow & 0xFFFFFF, Rgba(255, 0, 0) & 0xFFFFFF);
}

TEST_F(DxgiSwapChainTest, ResizeBuffersWaitsForEveryReferenceAndTakesTheWindowSizeForZero) {
  ASSERT_EQ(Create(Desc(0, 0)), S_OK);
  ComPtr<ID3D11Texture2D> buffer;
  ASSERT_EQ(chain_->GetBuffer(0, buffer.GetAddressOf()), S_OK);
  D3D11_TEXTURE2D_DESC desc;
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 48u);

  ComPtr<ID3D11RenderTargetView> view;
  ASSERT_EQ(gpu_.device->CreateRenderTargetView(buffer.Get(), nullptr, view.GetAddressOf()), S_OK);
  buffer.Reset();
  gpu_.context->OMSetRenderTargets(1, view.GetAddressOf(), nullptr);
  // A count of 0 and DXGI_FORMAT_UNKNOWN keep the chain's present values. The view and its binding
  // still hold the old texture here, although buffer has let go.
  EXPECT_EQ(chain_->ResizeBuffers(0, 32, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL) << "a view is held";
  view.Reset();
  EXPECT_EQ(chain_->ResizeBuffers(0, 32, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL) << "still bound";
  // The context's binding is the last reference; with it gone the buffers can be replaced.
  gpu_.context->OMSetRenderTargets(0, nullptr, nullptr);
  ASSERT_EQ(chain_->ResizeBuffers(0, 32, 16, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  ASSERT_EQ(chain_->GetBuffer(0, buffer.GetAddressOf()), S_OK);
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  DXGI_SWAP_CHAIN_DESC chainDesc;
  chain_->GetDesc(&chainDesc);
  EXPECT_EQ(chainDesc.BufferCount, 2u);
  EXPECT_EQ(chain_->Present(0, 0), S_OK) << "a back buffer smaller than the window is stretched";
  // The texture fetched after the last resize would block this one.
  buffer.Reset();
  ASSERT_EQ(chain_->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  ASSERT_EQ(chain_->GetBuffer(0, buffer.GetAddressOf()), S_OK);
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 64u);
}

TEST_F(DxgiSwapChainTest, RefusesWindowsAndDescriptionsItCannotPresentTo) {
  DXGI_SWAP_CHAIN_DESC oneBuffer = Desc(64, 48);
  oneBuffer.BufferCount = 1;
  EXPECT_EQ(Create(oneBuffer), DXGI_ERROR_INVALID_CALL) << "flip model needs two buffers";
  DXGI_SWAP_CHAIN_DESC noWindow = Desc(64, 48);
  noWindow.OutputWindow = nullptr;
  EXPECT_EQ(Create(noWindow), E_INVALIDARG);

  SDL_Window* plain = SDL_CreateWindow("no GL", 16, 16, SDL_WINDOW_HIDDEN);
  ASSERT_NE(plain, nullptr);
  DXGI_SWAP_CHAIN_DESC notGl = Desc(16, 16);
  notGl.OutputWindow = plain;
  EXPECT_EQ(Create(notGl), E_FAIL);
  // A refused window must leave neither chain nor device behind, so nothing refers to plain when
  // it is destroyed.
  EXPECT_EQ(chain_.Get(), nullptr);
  EXPECT_EQ(gpu_.device.Get(), nullptr);
  SDL_DestroyWindow(plain);
}

}  // namespace
