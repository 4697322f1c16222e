/*
 * Drives the emulated device through its logical-pixel calls and checks the real Direct3D 11
 * targets and back buffer behind them. MakeDevice records a logical size and render scale, Create
 * then builds the targets, and the tests clear, present or resize before reading texels back.
 * Present carries the frame from the scaled colour target to the swap chain's buffer, fitted to
 * the window with black bars. Tests that pass no window to Create read no back buffer. The device
 * must be destroyed before the window, which TearDown sees to.
 */
#include "render/xd3d/D3D11Device.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/D3D11TestSupport.h"

namespace {

using namespace zov::platform::d3d11;
using zov::render::test::ReadTexture;
using zov::render::test::Rgba;
using zov::render::xd3d::D3D11Device;
using zov::render::xd3d::XD3DRect;
using zov::render::xd3d::XD3DResource;
using zov::render::xd3d::XD3DViewport;

// Clear takes colours as ARGB, while texels read back have red in channel 0, so red and blue need
// both forms.
constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
constexpr std::uint32_t kRedTexel = Rgba(255, 0, 0), kBlueTexel = Rgba(0, 0, 255), kBlackTexel = Rgba(0, 0, 0);

class D3D11DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zov::render::test::UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    // The swap chain's buffers take the size given to Create; the window itself stays small.
    window_ = SDL_CreateWindow("d3d11 device", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    device_.reset();  // its GL context lives on the window
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Assigning device_ destroys the device of an earlier call, so a reference from that call is
  // dead. No target exists yet: the size and scale take effect in Create.
  D3D11Device& MakeDevice(std::uint32_t logicalWidth, std::uint32_t logicalHeight, double scale) {
    device_ = std::make_unique<D3D11Device>();
    device_->SetBackBufferSize(logicalWidth, logicalHeight);
    device_->SetRenderScale(scale);
    return *device_;
  }

  // The local buffer reference ends on return; one kept longer would make a later resize of the
  // swap chain fail. A failed GetBuffer gives an empty vector, which the callers' size checks
  // catch.
  std::vector<std::uint32_t> ReadBackBuffer() {
    ComPtr<ID3D11Texture2D> buffer;
    if (FAILED(device_->GetSwapChain()->GetBuffer(0, buffer.GetAddressOf()))) return {};
    return ReadTexture(device_->GetD3DDevice(), device_->GetContext(), buffer.Get());
  }

  std::vector<std::uint32_t> ReadTarget(D3D11Device::Target* target) {
    return ReadTexture(device_->GetD3DDevice(), device_->GetContext(), target->texture.Get());
  }

  // Blue, with the left half of the logical frame red.
  void PaintHalves(std::uint32_t logicalWidth, std::uint32_t logicalHeight) {
    const XD3DRect all{0, 0, static_cast<std::int32_t>(logicalWidth), static_cast<std::int32_t>(logicalHeight)};
    const XD3DRect left{0, 0, static_cast<std::int32_t>(logicalWidth / 2), static_cast<std::int32_t>(logicalHeight)};
    // Red goes second to overwrite its half: for a width of 640 that is logical columns 0 to 319.
    device_->Clear(1, &all, 0xF0, kBlue, 1.0f, 0);
    device_->Clear(1, &left, 0xF0, kRed, 1.0f, 0);
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<D3D11Device> device_;
};

TEST_F(D3D11DeviceTest, TargetsFollowTheRenderScaleAndPresentLetterboxed) {
  struct Case {
    const char* name;
    std::uint32_t logicalWidth;
    double scale;
    std::uint32_t windowWidth, windowHeight;
    std::uint32_t targetWidth, targetHeight;
    std::uint32_t x, y, width, height;  // where the frame lands in the window
  };
  // Scales 0 and -1 both mean automatic, the largest that fits. 640 x 480 in 1920 x 1080 takes
  // min(3, 2.25) = 2.25, giving 1440 x 1080 and a bar of (1920 - 1440) / 2 = 240. 854 x 480 would
  // reach 1920 x 1079.2, close enough to fill the window. A fixed 2 makes a 1280 x 960 target, but
  // Present fits the frame at 1.5: 960 x 720 from x = 160. In 600 x 800 the width decides: 0.9375
  // gives 600 x 450 and y = 175.
  const Case cases[] = {
      {"4:3 in 16:9, automatic", 640, 0.0, 1920, 1080, 1440, 1080, 240, 0, 1440, 1080},
      {"16:9 within a pixel, automatic", 854, 0.0, 1920, 1080, 1920, 1080, 0, 0, 1920, 1080},
      {"fixed 2, set before Create", 640, 2.0, 1280, 720, 1280, 960, 160, 0, 960, 720},
      {"4:3 in a tall window, automatic", 640, -1.0, 600, 800, 600, 450, 0, 175, 600, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3D11Device& device = MakeDevice(c.logicalWidth, 480, c.scale);
    std::string error;
    ASSERT_TRUE(device.Create(window_, c.windowWidth, c.windowHeight, error)) << error;

    for (XD3DResource* surface : {device.GetDefaultColorSurface(), device.GetDefaultDepthSurface()}) {
      D3D11Device::Target* target = surface == device.GetDefaultColorSurface() ? device.GetColorTarget(surface)
                                                                               : device.GetDepthTarget(surface);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(target->logicalWidth, c.logicalWidth);
      EXPECT_EQ(target->scaledWidth, c.targetWidth);
      EXPECT_EQ(target->scaledHeight, c.targetHeight);
    }

    const XD3DRect all{0, 0, static_cast<std::int32_t>(c.logicalWidth), 480};
    device.Clear(1, &all, 0xF0, kRed, 1.0f, 0);
    device.Present();
    const std::vector<std::uint32_t> window = ReadBackBuffer();
    ASSERT_EQ(window.size(), std::size_t{c.windowWidth} * c.windowHeight);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return window[std::size_t{y} * c.windowWidth + x]; };
    // The top, middle and bottom rows are probed on the frame's edge pixels and on those just
    // outside, so a frame off by one pixel shows.
    for (std::uint32_t y : {c.y, c.y + c.height / 2, c.y + c.height - 1}) {
      EXPECT_EQ(at(c.x, y), kRedTexel) << "row " << y;
      EXPECT_EQ(at(c.x + c.width - 1, y), kRedTexel) << "row " << y;
      // A frame flush with the window has no bar to probe, and x - 1 would wrap as unsigned.
      if (c.x > 0) {
        EXPECT_EQ(at(c.x - 1, y), kBlackTexel) << "row " << y;
      }
      if (c.x + c.width < c.windowWidth) {
        EXPECT_EQ(at(c.x + c.width, y), kBlackTexel) << "row " << y;
      }
    }
    if (c.y > 0) {
      EXPECT_EQ(at(c.x + c.width / 2, c.y - 1), kBlackTexel);
    }
    if (c.y + c.height < c.windowHeight) {
      EXPECT_EQ(at(c.x + c.width / 2, c.y + c.height), kBlackTexel);
    }
  }
}

TEST_F(D3D11DeviceTest, PresentFilterOneIsSharpAnyOtherValueLinear) {
  D3D11Device& device = MakeDevice(640, 480, 1.0);
  std::string error;
  ASSERT_TRUE(device.Create(window_, 1280, 960, error)) << error;
  PaintHalves(640, 480);

  struct Case {
    int filter;
    bool sharp;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{7, false}}) {
    SCOPED_TRACE(c.filter);
    device.SetPresentFilter(c.filter);
    device.Present();
    const std::vector<std::uint32_t> window = ReadBackBuffer();
    ASSERT_EQ(window.size(), 1280u * 960u);
    // Each logical texel covers two window pixels; 639 is the last of the red half.
    const std::uint32_t edge = window[100 * 1280 + 639], next = window[100 * 1280 + 640];
    EXPECT_EQ(window[100 * 1280 + 600], kRedTexel);
    if (c.sharp) {
      EXPECT_EQ(edge, kRedTexel);
      EXPECT_EQ(next, kBlueTexel);
    } else {
      // Pixel 639 has its centre at 639.5 / 2 = 319.75 logical, a quarter of the way from the
      // centre of texel 319 to that of 320: red is about 191 and blue 64. Pixel 640 mirrors it
      // with red at 64. The bounds leave room for filter precision.
      EXPECT_GT(zov::render::test::Channel(edge, 0), 150u);
      EXPECT_LT(zov::render::test::Channel(edge, 0), 230u);
      EXPECT_GT(zov::render::test::Channel(edge, 2), 25u);
      EXPECT_GT(zov::render::test::Channel(next, 0), 25u);
    }
  }
}

TEST_F(D3D11DeviceTest, ResizeWithAutomaticScaleRebuildsTheTargetsAndKeepsTheirPicture) {
  D3D11Device& device = MakeDevice(640, 480, 0.0);
  std::string error;
  ASSERT_TRUE(device.Create(window_, 640, 480, error)) << error;
  D3D11Device::Target* target = device.GetColorTarget(device.GetDefaultColorSurface());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->scaledWidth, 640u);
  PaintHalves(640, 480);
  device.Present();

  device.Resize(640, 480);
  device.Resize(0, 960);
  device.Resize(1280, 0);
  EXPECT_EQ(device.GetWindowWidth(), 640u);
  EXPECT_EQ(target->scaledWidth, 640u) << "same size or a zero side: nothing happens";

  device.Resize(1280, 960);
  EXPECT_EQ(device.GetWindowWidth(), 1280u);
  EXPECT_EQ(device.GetScaleX(), 2.0);
  EXPECT_EQ(device.GetScaleY(), 2.0);
  ASSERT_EQ(target, device.GetColorTarget(device.GetDefaultColorSurface())) << "rebuilt in place";
  EXPECT_EQ(target->scaledWidth, 1280u);
  EXPECT_EQ(target->scaledHeight, 960u);
  EXPECT_EQ(device.GetDepthTarget(device.GetDefaultDepthSurface())->scaledHeight, 960u);
  const std::vector<std::uint32_t> picture = ReadTarget(target);
  ASSERT_EQ(picture.size(), 1280u * 960u);
  // The old picture is stretched from 640 to 1280 pixels, which puts the colour edge at 640.
  // Columns 636 and 643 keep clear of the few pixels that filtering may blend.
  for (std::uint32_t y : {0u, 480u, 959u}) {
    EXPECT_EQ(picture[y * 1280 + 0], kRedTexel);
    EXPECT_EQ(picture[y * 1280 + 636], kRedTexel);
    EXPECT_EQ(picture[y * 1280 + 643], kBlueTexel);
    EXPECT_EQ(picture[y * 1280 + 1279], kBlueTexel);
  }

  device.Present();
  const std::vector<std::uint32_t> window = ReadBackBuffer();
  ASSERT_EQ(window.size(), 1280u * 960u) << "the back buffer follows the window";
  EXPECT_EQ(window[0], kRedTexel);
  EXPECT_EQ(window[959 * 1280 + 1279], kBlueTexel);
}

TEST_F(D3D11DeviceTest, PartialClearsScaleTheRectangleAndWriteDepthWithoutColour) {
  D3D11Device& device = MakeDevice(64, 32, 2.0);
  std::string error;
  ASSERT_TRUE(device.Create(nullptr, 1, 1, error)) << error;
  device.SetViewport(XD3DViewport{0, 0, 64, 32, 0.0f, 1.0f});
  device.Clear(0, nullptr, 0xF3, kBlue, 1.0f, 0);  // the whole viewport: the view clears
  // At scale 2 this covers x 16 to 47 and y 8 to 23 of the 128 x 64 target, right and bottom edges
  // exclusive. That is why (47, 23) is red below, while (48, 23) and (16, 24) stay blue.
  const XD3DRect rect{8, 4, 24, 12};
  device.Clear(1, &rect, 0xF3, kRed, 0.5f, 0x107);
  const XD3DRect depthOnly{40, 4, 48, 12};
  device.Clear(1, &depthOnly, 0x01, kRed, 0.25f, 0);

  D3D11Device::Target* color = device.GetColorTarget(device.GetDefaultColorSurface());
  D3D11Device::Target* depth = device.GetDepthTarget(device.GetDefaultDepthSurface());
  ASSERT_TRUE(color && depth);
  const std::vector<std::uint32_t> texels = ReadTarget(color);
  const std::vector<std::uint32_t> depths = ReadTarget(depth);
  ASSERT_EQ(texels.size(), 128u * 64u);
  ASSERT_EQ(depths.size(), 128u * 64u);
  auto colorAt = [&](std::uint32_t x, std::uint32_t y) { return texels[y * 128 + x]; };
  // A depth texel holds depth in its low 24 bits, with 2^24 - 1 as 1.0, and stencil in the high 8.
  // 0.5 has no exact 24-bit form, hence the tolerance.
  auto depthAt = [&](std::uint32_t x, std::uint32_t y) { return (depths[y * 128 + x] & 0xFFFFFF) / 16777215.0; };
  auto stencilAt = [&](std::uint32_t x, std::uint32_t y) { return depths[y * 128 + x] >> 24; };

  EXPECT_EQ(colorAt(16, 8), kRedTexel);
  EXPECT_EQ(colorAt(47, 23), kRedTexel);
  EXPECT_EQ(colorAt(15, 8), kBlueTexel);
  EXPECT_EQ(colorAt(48, 23), kBlueTexel);
  EXPECT_EQ(colorAt(16, 24), kBlueTexel);
  EXPECT_NEAR(depthAt(16, 8), 0.5, 1e-5);
  EXPECT_NEAR(depthAt(47, 23), 0.5, 1e-5);
  EXPECT_EQ(stencilAt(16, 8), 7u) << "the stencil value is taken to 8 bits";
  EXPECT_EQ(depthAt(48, 8), 1.0);
  EXPECT_EQ(stencilAt(48, 8), 0u);

  EXPECT_NEAR(depthAt(80, 8), 0.25, 1e-5);
  EXPECT_EQ(stencilAt(80, 8), 0u) << "a depth-only clear keeps the stencil";
  EXPECT_EQ(colorAt(80, 8), kBlueTexel) << "the depth rectangle writes no colour";
}

TEST_F(D3D11DeviceTest, AScaleBeyondTheLargestTextureShrinksToFit) {
  D3D11Device& device = MakeDevice(4, 4, 0.0);
  std::string error;
  ASSERT_TRUE(device.Create(nullptr, 1, 1, error)) << error;
  EXPECT_EQ(device.GetScaleX(), 1.0) << "automatic without a window";
  XD3DResource* wide = device.CreateTexture(4096, 1, 1, 1, 6);
  ASSERT_NE(device.GetColorTarget(wide), nullptr);

  // 4096 * 8 = 32768 exceeds the Direct3D 11 limit of 16384 texels a side, so the scale falls to
  // 16384 / 4096 = 4. It is shared: the 4-pixel default surface also gets 4 * 4 = 16.
  device.SetRenderScale(8.0);
  EXPECT_EQ(device.GetScaleX(), 4.0);
  EXPECT_EQ(device.GetScaleY(), 4.0);
  EXPECT_EQ(device.GetColorTarget(wide)->scaledWidth, 16384u);
  EXPECT_EQ(device.GetColorTarget(device.GetDefaultColorSurface())->scaledWidth, 16u);

  device.Release(wide);
  device.SetRenderScale(8.0);
  EXPECT_EQ(device.GetScaleX(), 8.0) << "a freed surface no longer limits the scale";
}

TEST_F(D3D11DeviceTest, CreateFailsWithATextWhenTheBackBufferCannotBeMade) {
  // 20000 is over the 16384 texels a Direct3D 11 texture may have on a side.
  D3D11Device& device = MakeDevice(20000, 480, 1.0);
  std::string error;
  EXPECT_FALSE(device.Create(nullptr, 1, 1, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(D3D11DeviceTest, NothingHappensBeforeCreate) {
  D3D11Device& device = MakeDevice(640, 480, 3.0);
  // A scale of 3 was asked for, yet without Create there is no target to scale and GetScaleX stays
  // at 1.
  device.Clear(0, nullptr, 0xF3, kRed, 1.0f, 0);
  device.Present();
  device.Resize(800, 600);
  EXPECT_EQ(device.GetColorTarget(device.GetDefaultColorSurface()), nullptr);
  EXPECT_EQ(device.GetScaleX(), 1.0) << "the scale is only recorded";
}

}  // namespace
