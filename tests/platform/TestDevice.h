#pragma once
#include "platform/d3d11/D3D11.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zov::testing {

using namespace zov::platform::d3d11;

// RGBA8 texel as read back: R in the low byte.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
inline std::uint32_t Channel(std::uint32_t texel, int index) { return (texel >> (8 * index)) & 0xFF; }

// Selects SDL's offscreen video driver, so devices and windows need no display.
void UseOffscreenVideo();

// One offscreen device shared by a test suite (making contexts on llvmpipe is slow).
struct TestDevice {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  ComPtr<ID3D11DeviceContext1> context1;

  bool Create();

  // R8G8B8A8 texture with a render-target view (and a shader-resource view when asked).
  ComPtr<ID3D11Texture2D> MakeTarget(UINT width, UINT height, ComPtr<ID3D11RenderTargetView>* view,
                                     ComPtr<ID3D11ShaderResourceView>* shaderView = nullptr);
  // Copies level 0 of a texture through a staging texture and returns its texels row by
  // row, top row first (4 bytes each, as 32-bit values in the texture's byte order).
  std::vector<std::uint32_t> Read(ID3D11Texture2D* texture);
  ComPtr<ID3D11VertexShader> VertexShader(const std::string& glsl);
  ComPtr<ID3D11PixelShader> PixelShader(const std::string& glsl);
  ComPtr<ID3D11Buffer> Buffer(UINT bind, const void* data, UINT size, D3D11_USAGE usage = D3D11_USAGE_IMMUTABLE);
  // Binds one render target with a full viewport and everything else at its default.
  void BindTarget(ID3D11RenderTargetView* view, UINT width, UINT height, ID3D11DepthStencilView* depth = nullptr);
};

// A test suite that shares one offscreen device (made once per suite); every test starts
// from the context's cleared state.
class SharedDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gpu_ = new TestDevice;
    if (!gpu_->Create()) {
      delete gpu_;
      gpu_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete gpu_;
    gpu_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(gpu_, nullptr) << "no offscreen OpenGL 4.5 device";
    gpu_->context->ClearState();
  }

  static inline TestDevice* gpu_ = nullptr;
};

}  // namespace zov::testing
