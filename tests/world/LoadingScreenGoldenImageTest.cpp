// The level's loading screen drawn through the renderer on the Direct3D 11 device: TestLv's
// 640 x 512 loading image in its six tiles with spinner frame 0, compared with a stored
// image (see WorldGolden.h).
#include <gtest/gtest.h>

#include "render/nixbox/NiXBoxRenderer.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/TestLevel.h"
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

TEST(WorldGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { test::WorldGoldens().ExpectManifestMatchesImages(); }

TEST(LoadingScreenGoldenImageTest, TestLvLoadingImageWithTheFirstSpinnerFrame) {
  render::test::LoadRenderXbe();
  fixtures::GoldenImageTarget target;
  std::string error;
  ASSERT_TRUE(target.Open(kShotWidth, kShotHeight, error)) << error;
  render::nixbox::NiXBoxRenderer& renderer = target.Renderer();
  renderer.SetBackgroundColor({0.0f, 0.0f, 0.0f});

  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  LevelLoadOptions options;
  options.readFile = files.MakeReader();
  LoadingScreen screen(&renderer, &options, "images\\English\\TestLv.nif", "images\\English\\default.nif");
  ASSERT_TRUE(screen.camera);
  ASSERT_TRUE(screen.spinner);
  renderer.BeginFrame();
  renderer.ClearBuffer(nullptr, 7u);
  renderer.EndFrame();
  screen.Update(0.0f);
  EXPECT_EQ(screen.frame, 1);  // still the first spinner image
  test::WorldGoldens().Expect("loading-screen.png", target);
}

}  // namespace
}  // namespace zov::game
