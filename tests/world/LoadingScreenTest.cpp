// The loading screen's tiles, spinner and fade, and the title fader.
#include "world/LoadingScreen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/TextDatabase.h"
#include "scene/NiCamera.h"
#include "scene/NiPixelData.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Fader.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadTexture.h"

namespace zov::game {
namespace {

struct ScreenBench {
  ScreenBench() { options.readFile = files.MakeReader(); }
  fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  LevelLoadOptions options;
};

// Assumes four bytes per pixel and rows packed without padding at the width of mip level 0. It
// checks no bounds, so x and y must lie inside the tile. The copy through memcpy avoids an
// unaligned or wrongly typed read of the byte buffer.
std::uint32_t PixelAt(const ni::NiSourceTexture& texture, std::uint32_t x, std::uint32_t y) {
  const ni::NiPixelData& data = *texture.pixelData;
  std::uint32_t value;
  std::memcpy(&value, data.pixels.data() + (static_cast<std::size_t>(y) * data.mipLevels[0].width + x) * 4, 4);
  return value;
}

TEST(LoadingScreenTest, TheImageIsCutIntoSixTiles) {
  ScreenBench bench;
  ni::NiPointer<ni::NiSourceTexture> image = LoadTexture(bench.options.readFile, "images\\English\\TestLv.nif");
  ASSERT_TRUE(image);
  LoadingScreen screen(nullptr, &bench.options, "", "", nullptr);
  ni::NiPointer<ni::NiSourceTexture> tiles[LoadingScreen::kTiles];
  ASSERT_TRUE(screen.SplitImage(image.Get(), tiles));
  // Tiles run row by row, three to a row: 256 + 256 + 128 makes the 640 pixel width, and two rows
  // of 256 make the height of 512.
  const std::uint32_t widths[] = {256, 256, 128, 256, 256, 128};
  for (int i = 0; i < LoadingScreen::kTiles; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(tiles[i] && tiles[i]->pixelData);
    ASSERT_EQ(tiles[i]->pixelData->mipLevels.size(), 1u);
    EXPECT_EQ(tiles[i]->pixelData->mipLevels[0].width, widths[i]);
    EXPECT_EQ(tiles[i]->pixelData->mipLevels[0].height, 256u);
    // Tile 5, for example, starts at column 2 * 256 = 512 and row 1 * 256 = 256 of the image.
    const std::uint32_t left = (i % 3) * 256, top = (i / 3) * 256;
    // The image file holds its pixels in the device's order, blue in the low byte.
    auto stored = [](std::uint32_t rgba) {
      // Swaps the lowest and third bytes and leaves the other two: 0x11223344 becomes 0x11443322.
      return (rgba & 0xFF00FF00u) | (rgba & 0xFFu) << 16 | (rgba >> 16 & 0xFFu);
    };
    EXPECT_EQ(PixelAt(*tiles[i], 0, 0), stored(fixtures::TestLevelImagePixel(left, top)));
    // The far corner catches a wrong row stride or offset that the first pixel would miss; for
    // tile 5 it is image pixel (639, 511).
    EXPECT_EQ(PixelAt(*tiles[i], widths[i] - 1, 255),
              stored(fixtures::TestLevelImagePixel(left + widths[i] - 1, top + 255)));
  }
  EXPECT_EQ(screen.fadeTime, -1.0f);
}

TEST(LoadingScreenTest, SplittingNeedsPixelsAndAnArea) {
  LoadingScreen screen(nullptr, nullptr, "", "", nullptr);
  ni::NiPointer<ni::NiSourceTexture> tiles[LoadingScreen::kTiles];
  // The refusals go one condition at a time: no texture, no pixel data, no mip level, then a level
  // of zero width.
  EXPECT_FALSE(screen.SplitImage(nullptr, tiles));
  ni::NiPointer<ni::NiSourceTexture> texture = ni::NiNew<ni::NiSourceTexture>();
  EXPECT_FALSE(screen.SplitImage(texture.Get(), tiles));
  texture->pixelData = ni::NiNew<ni::NiPixelData>();
  EXPECT_FALSE(screen.SplitImage(texture.Get(), tiles));
  texture->pixelData->mipLevels.push_back({0, 512, 0});
  texture->pixelData->pixels.assign(64, 1);
  EXPECT_FALSE(screen.SplitImage(texture.Get(), tiles));  // no area to divide by
  EXPECT_FALSE(tiles[0]);

  // A small image: the tiles read zeros past its pixels.
  texture->pixelData->mipLevels = {{4, 4, 0}};
  // 4 x 4 pixels of 4 bytes fill exactly 64 bytes, so row 3 is the last with data and tile 4,
  // which starts at (256, 256), lies wholly outside.
  texture->pixelData->pixels.assign(64, 0x11);
  ASSERT_TRUE(screen.SplitImage(texture.Get(), tiles));
  EXPECT_EQ(PixelAt(*tiles[0], 0, 0), 0x11111111u);
  EXPECT_EQ(PixelAt(*tiles[0], 0, 3), 0x11111111u);
  EXPECT_EQ(PixelAt(*tiles[0], 0, 4), 0u);
  EXPECT_EQ(PixelAt(*tiles[4], 0, 0), 0u);
}

TEST(LoadingScreenTest, TheSpinnerShowsANewImageEveryEightFrames) {
  ScreenBench bench;
  LoadingScreen screen(nullptr, &bench.options, "", "");
  screen.CreateSpinner(&bench.options);
  ASSERT_TRUE(screen.spinner);
  for (auto& frame : screen.spinnerFrames) ASSERT_TRUE(frame);
  // The updates add up over the rows: 7, 8, 47, 48 and 56. Dividing by 8 and wrapping after six
  // images gives 0, 1, 5, 0 and 1.
  const std::pair<int, int> steps[] = {{7, 0}, {1, 1}, {39, 5}, {1, 0}, {8, 1}};  // updates, frame shown
  int total = 0;
  for (auto [updates, shown] : steps) {
    for (int i = 0; i < updates; ++i) screen.Update(1.0f / 60.0f);
    total += updates;
    SCOPED_TRACE(total);
    EXPECT_EQ(screen.spinner->texturingProperty->maps[ni::NiTexturingProperty::kBaseMap].texture.Get(), screen.spinnerFrames[shown].Get());
  }
}

TEST(LoadingScreenTest, TheFadeDarkensTheTilesOverItsTime) {
  ScreenBench bench;
  ni::NiPointer<ni::NiCamera> camera = ni::NiNew<ni::NiCamera>();
  LoadingScreen screen(nullptr, &bench.options, "", "", nullptr);
  screen.SetImage(nullptr, &bench.options, "images\\English\\TestLv.nif", "images\\English\\default.nif", camera.Get());
  ASSERT_TRUE(screen.attached);
  ASSERT_EQ(camera->screenTextures.size(), 6u);
  EXPECT_FALSE(screen.FadeRunning());
  screen.StartFade(1.0f);
  screen.Update(0.1f);  // the Session hands at most 0.1 s
  EXPECT_FLOAT_EQ(screen.fadeElapsed, 0.1f);
  // After 0.1 s of a 1 s fade the colour is 1 - 0.1 = 0.9. Alpha stays at 1, so the tiles go black
  // instead of turning transparent.
  EXPECT_FLOAT_EQ(screen.tiles[5]->rects[0].color.r, 0.9f);
  EXPECT_EQ(screen.tiles[5]->rects[0].color.a, 1.0f);
  // These steps bring the total to 2.1 s, well past the end, so the exact comparisons below show
  // that the elapsed time stops at the fade time.
  for (int i = 0; i < 20; ++i) screen.Update(0.1f);
  EXPECT_TRUE(screen.FadeDone());
  EXPECT_EQ(screen.fadeElapsed, 1.0f);
  EXPECT_EQ(screen.tiles[0]->rects[0].color.g, 0.0f);
  screen.Destroy();
  // Passes whether Destroy empties the camera's slots or removes them; what matters is that the
  // camera keeps no tile.
  for (const auto& tile : camera->screenTextures) EXPECT_FALSE(tile);
}

// Records the title line the fader writes.
class RecordingTitle : public FaderTitleText {
 public:
  // The log is borrowed and must outlive the fader that owns this object; the test declares it
  // before the fader for that reason.
  explicit RecordingTitle(std::vector<std::string>* log) : log(log) {}
  void Clear() override { log->push_back("clear"); }
  void AddString(const char16_t* text, float x, float y, float alpha) override {
    std::string ascii;
    // Narrowing each UTF-16 unit to a char is right only for ASCII text, which is all the test
    // expects.
    for (const char16_t* c = text; *c != 0; ++c) ascii += static_cast<char>(*c);
    log->push_back(ascii + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(alpha));
  }
  void Draw() override {}
  std::vector<std::string>* log;
};

TEST(LoadingScreenTest, TheFaderStepsAtMostAFrameOfAFifthOfASecond) {
  ScreenBench bench;
  std::vector<std::string> log;
  app::TextDatabase text;
  Fader fader(nullptr, &bench.options, "images\\levels\\TestLv.nif", 0.5f, 0.42f);
  fader.titleText = std::make_unique<RecordingTitle>(&log);  // records what the title is asked to draw
  ASSERT_TRUE(fader.shown);
  ASSERT_TRUE(fader.image);
  // Centred at (0.5, 0.42) of a 640 x 480 target: the 64 x 32 image's corner.
  EXPECT_EQ(fader.image->rects[0].left, 288);
  // 0.42 * 480 is 201.6; less half the image height, 16, that is 185.6, and the fraction is
  // dropped.
  EXPECT_EQ(fader.image->rects[0].top, 185);
  fader.SetTitle(&text, "TestLv", 0.5f, 0.3f, nullptr, &bench.options);
  fader.StartFadeIn();
  EXPECT_FALSE(fader.FadeFinished());
  fader.Update(0.2f);
  EXPECT_EQ(fader.elapsed, 0.0f);  // the delay has not run out
  fader.delay = 0.0f;  // the session counts the delay down while the title shows
  // Drops what earlier calls logged, so the entries checked below come from a single Update.
  log.clear();
  fader.Update(0.2f);
  // An update of 0.2 s moves the fade by only 0.05 s, so a long frame cannot jump through it.
  EXPECT_FLOAT_EQ(fader.elapsed, 0.05f);
  EXPECT_FLOAT_EQ(fader.alpha, 0.05f);
  EXPECT_FLOAT_EQ(fader.image->rects[0].color.a, 0.05f);
  // A level name the database lacks shows the database's fallback.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "(Not translated) 0.500000 0.300000 0.050000");
  // With the step above this makes 20 steps of 0.05 s, the full second of the fade.
  for (int i = 0; i < 19; ++i) fader.Update(0.2f);
  EXPECT_TRUE(fader.FadeFinished());
  EXPECT_EQ(fader.alpha, 1.0f);
}

TEST(LoadingScreenTest, AFaderWithoutItsImageCountsAsFinished) {
  ScreenBench bench;
  Fader fader(nullptr, &bench.options, "images\\levels\\Missing.nif", 0.5f, 0.42f);
  fader.up = true;  // raised, as the session raises it
  fader.StartFadeIn();
  EXPECT_FALSE(fader.shown);
  // A fade that was started but has no image reports itself finished, so code waiting for its end
  // is not held up.
  EXPECT_TRUE(fader.FadeFinished());
  fader.Destroy();
  EXPECT_FALSE(fader.up);
}

}  // namespace
}  // namespace zov::game
