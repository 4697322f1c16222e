// A fixture movie played through the renderer onto the Direct3D 11 device: the frames read
// back from the colour target match the writer's pictures within the YUV conversion's
// rounding, and the player finishes.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "movies/XmvMoviePlayer.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "shell/App.h"
#include "tests/movies/MovieTestService.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app {
namespace {

using render::xd3d::D3D11Device;

constexpr std::uint32_t kWidth = 64, kHeight = 48;

// The device's conversion of a grey YUV texel (U = V = 128).
int GreyFromLuma(int y) {
  const double value = 38139.0 * (y - 16) / 8355840.0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

TEST(MoviePlayerDeviceTest, FramesReachTheColourTarget) {
  render::test::LoadRenderXbe();
  render::test::UseOffscreenVideo();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("movie", kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto device = std::make_unique<D3D11Device>();
    device->SetBackBufferSize(kWidth, kHeight);
    device->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device->Create(window, kWidth, kHeight, error)) << error;
    render::nixbox::NiXBoxRenderer renderer(device.get());
    AppServices services;
    services.renderer = &renderer;
    App app(std::move(services));
    movietest::MemoryMovieService service;
    service.files["Video\\intro.xmv"] = movietest::Movie(3, 4);
    std::size_t resources = 0;
    for (int round = 0; round < 2; ++round) {
      // The renderer keeps what it makes for its first draw; after that, a whole movie
      // leaves the device's resources as they were.
      if (round == 1) resources = device->GetResourceCount();
      XmvMoviePlayer player(&app, &service);
      ASSERT_TRUE(player.AcquireDevice());
      renderer.BeginFrame();
      ASSERT_TRUE(player.Open("intro"));
      renderer.EndFrame();
      std::vector<int> shown;
      for (int frame = 0; frame < 200 && !player.finished; ++frame) {
        service.platform.Advance(1);
        renderer.BeginFrame();
        player.Update();
        renderer.EndFrame();
        D3D11Device::Target* target = device->GetColorTarget(device->GetDefaultColorSurface());
        ASSERT_NE(target, nullptr);
        const std::vector<std::uint32_t> texels =
            render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), target->texture.Get());
        ASSERT_EQ(texels.size(), std::size_t{kWidth} * kHeight);
        const int red = static_cast<int>(render::test::Channel(texels[kWidth * (kHeight / 2) + kWidth / 2], 0));
        // The screen polygon's edges fall on the target's first row and column, which the
        // rasterizer leaves to the clear; the rest of the screen is the picture.
        for (std::uint32_t i = 0; i < texels.size(); ++i) {
          if (i < kWidth || i % kWidth == 0) continue;
          const std::uint32_t texel = texels[i];
          ASSERT_NEAR(static_cast<int>(render::test::Channel(texel, 0)), red, 1);  // flat frames fill the screen
          ASSERT_NEAR(static_cast<int>(render::test::Channel(texel, 1)), red, 1);
          ASSERT_NEAR(static_cast<int>(render::test::Channel(texel, 2)), red, 1);
        }
        if (red != 0 && (shown.empty() || shown.back() != red)) shown.push_back(red);
      }
      EXPECT_TRUE(player.finished);
      ASSERT_GE(shown.size(), 8u);
      for (std::size_t k = 0; k < shown.size(); ++k)
        EXPECT_NEAR(shown[k], GreyFromLuma(movietest::FrameLuma(static_cast<int>(k))), 2) << k;
    }
    EXPECT_EQ(device->GetResourceCount(), resources);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace zov::game::app
