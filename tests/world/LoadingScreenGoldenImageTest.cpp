// The level's loading screen drawn through the renderer on the Direct3D 11 device: TestLv's
// 640 x 512 loading image in its six tiles with spinner frame 0, compared with a stored
// image (see WorldGolden.h).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/RenderTestXbe.h"
#include "tests/world/WorldGolden.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadingScreen.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"

namespace zov::game {
namespace {

// The screen textures lie on the 640 x 480 grid, one target pixel each.
constexpr std::uint32_t kShotWidth = 640, kShotHeight = 480;

TEST(LoadingScreenGoldenImageTest, TestLvLoadingImageWithTheFirstSpinnerFrame) {
  render::test::LoadRenderXbe();
  render::test::UseOffscreenVideo();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("golden", kShotWidth, kShotHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto device = std::make_unique<render::xd3d::D3D11Device>();
    device->SetBackBufferSize(kShotWidth, kShotHeight);
    device->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device->Create(window, kShotWidth, kShotHeight, error)) << error;
    auto renderer = std::make_unique<render::nixbox::NiXBoxRenderer>(device.get());
    renderer->SetBackgroundColor({0.0f, 0.0f, 0.0f});

    const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
    LevelLoadOptions options;
    options.readFile = files.MakeReader();
    {
      LoadingScreen screen(renderer.get(), &options, "images\\English\\TestLv.nif", "images\\English\\default.nif");
      ASSERT_TRUE(screen.camera);
      ASSERT_TRUE(screen.spinner);
      renderer->BeginFrame();
      renderer->ClearBuffer(nullptr, 7u);
      renderer->EndFrame();
      screen.Update(0.0f);
      EXPECT_EQ(screen.frame, 1);  // still the first spinner image
      test::ExpectWorldGolden(*device, kShotWidth, kShotHeight, "loading-screen.png", 2);
    }
    renderer.reset();
    device.reset();
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace zov::game
