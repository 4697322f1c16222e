/*
 * Shows a picture as six screen tiles on a camera, optionally with an animated spinner, and draws
 * one frame per Update. SetImage reads the file, SplitImage cuts its pixels into tile textures,
 * and the tiles are then hung on the camera; CreateSpinner relies on that camera being set. Update
 * advances the clock, fade and spinner before drawing, so their changes show in the same frame. A
 * fade must be started after the image is set, because a successful split clears it.
 */
#include "world/LoadingScreen.h"

#include <algorithm>
#include <cstdio>

#include "scene/NiCamera.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadTexture.h"

namespace zov::game {

namespace {

// Rows add up to 512 pixels and columns to 640, the picture size the tiles cover.
constexpr std::uint32_t kTileRows[2] = {256, 256};
constexpr std::uint32_t kTileColumns[3] = {256, 256, 128};
const ni::NiColorA kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Null options give an empty reader, which the loading code treats as a missing file.
GameFileReader ReaderOf(const LevelLoadOptions* options) { return options != nullptr ? options->readFile : GameFileReader(); }

}  // namespace

// Without a renderer no camera is made, and Update then has nothing to draw. The image comes
// before the spinner because SetImage stores the camera the spinner is added to, and the tiles are
// then added ahead of it.
LoadingScreen::LoadingScreen(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& levelImage,
                             const std::string& defaultImage) {
  if (renderer == nullptr) return;
  ni::NiPointer<ni::NiCamera> own = ni::NiNew<ni::NiCamera>();
  own->renderer = renderer;
  SetImage(renderer, options, levelImage, defaultImage, own.Get());
  CreateSpinner(options);
}

LoadingScreen::LoadingScreen(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& image,
                             const std::string& fallbackImage, ni::NiCamera* onCamera) {
  // Keeps Update from advancing a spinner, since this constructor creates none.
  animated = false;
  if (renderer != nullptr && onCamera != nullptr) SetImage(renderer, options, image, fallbackImage, onCamera);
}

LoadingScreen::~LoadingScreen() { Destroy(); }

void LoadingScreen::Destroy() {
  // A caller's camera can outlive this screen, so the tiles and spinner are taken off it while
  // their pointers are still held. A second call finds everything cleared and does nothing.
  if (attached && camera) {
    for (ni::NiPointer<ni::NiScreenTexture>& tile : tiles) {
      if (tile) camera->RemoveScreenTexture(tile.Get());
    }
    if (spinner) camera->RemoveScreenTexture(spinner.Get());
  }
  attached = false;
  spinner = nullptr;
  for (auto& image : spinnerFrames) image = nullptr;
  for (auto& tile : tiles) tile = nullptr;
  camera = nullptr;
}

void LoadingScreen::SetImage(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& image,
                             const std::string& fallbackImage, ni::NiCamera* onCamera) {
  camera = onCamera;
  // A camera that already has a renderer keeps it.
  if (camera && camera->renderer == nullptr) camera->renderer = renderer;
  const GameFileReader reader = ReaderOf(options);
  // The image's file is read once: one that is there is the picture (or none, when it does
  // not load); the fallback only stands in for a missing file.
  std::vector<std::uint8_t> bytes;
  const bool hasImage = reader && reader(image, bytes);
  const ni::NiPointer<ni::NiSourceTexture> source = hasImage ? TextureFromFile(bytes) : LoadTexture(reader, fallbackImage);
  bytes = {};
  ni::NiPointer<ni::NiSourceTexture> parts[kTiles];
  // The result is not checked: when the split fails the parts stay null and the tiles are created
  // without a texture.
  SplitImage(source.Get(), parts);
  for (int i = 0; i < kTiles; ++i) {
    // Tiles run row by row, matching the order SplitImage fills: tile 5 is row 1, column 2 and
    // starts at pixel row 256, column 512.
    const int r = i / 3, c = i % 3;
    // The third and fourth values are the tile's far row and column edges; a later tile
    // covers whatever an earlier one shows past its own texture.
    ni::NiPointer<ni::NiScreenTexture> tile = ni::NiNew<ni::NiScreenTexture>(parts[i].Get());
    tile->anchor = ni::NiScreenTexture::kAnchorCenter;
    tile->AddRect(static_cast<std::int16_t>(r * 256), static_cast<std::int16_t>(c * 256),
                  static_cast<std::uint16_t>(r * 256 + 256), static_cast<std::uint16_t>(c * 256 + 256), 0, 0, kWhite);
    if (tile->texturingProperty) tile->texturingProperty->applyMode = 2;
    tile->changeFlags = 0xF;
    tiles[i] = tile;
  }
  if (!attached && camera) {
    for (ni::NiPointer<ni::NiScreenTexture>& tile : tiles) camera->AddScreenTexture(tile.Get());
    attached = true;
  }
  if (camera) {
    camera->UpdateDownward(0.0f, true);
    camera->UpdateWorldBound();
  }
  time = 0.0f;
}

// On failure both the output and a running fade are left untouched. On success all six entries are
// filled and the fade is cleared.
bool LoadingScreen::SplitImage(ni::NiSourceTexture* source, ni::NiPointer<ni::NiSourceTexture> (&out)[kTiles]) {
  if (source == nullptr || !source->pixelData || source->pixelData->mipLevels.empty()) return false;
  const ni::NiPixelData& pixels = *source->pixelData;
  const ni::NiPixelData::MipLevel& first = pixels.mipLevels.front();
  const std::uint64_t area = std::uint64_t{first.width} * first.height;
  // An image without area has no pixel size to cut by.
  if (area == 0) return false;
  // The first level ends where the second begins, or at the end of the data when it is the only
  // one. Its byte count divided by its area gives the pixel size: 640 by 512 pixels in 983040
  // bytes make 3 bytes each.
  const std::uint64_t end = pixels.mipLevels.size() == 1 ? pixels.pixels.size() : pixels.mipLevels[1].offset;
  // The unsigned subtraction would wrap if the end lay before the start, so that case counts as 0
  // bytes.
  const std::uint64_t levelBytes = end > first.offset ? end - first.offset : 0;
  const std::uint64_t bytesPerPixel = levelBytes / area;
  int index = 0;
  std::uint32_t top = 0;
  for (std::uint32_t height : kTileRows) {
    std::uint32_t left = 0;
    for (std::uint32_t width : kTileColumns) {
      ni::NiPointer<ni::NiPixelData> tile = ni::NiNew<ni::NiPixelData>();
      tile->pixelFormat = pixels.pixelFormat;
      tile->redMask = pixels.redMask;
      tile->greenMask = pixels.greenMask;
      tile->blueMask = pixels.blueMask;
      tile->alphaMask = pixels.alphaMask;
      tile->bitsPerPixel = pixels.bitsPerPixel;
      tile->formatWords[0] = pixels.formatWords[0];
      tile->formatWords[1] = pixels.formatWords[1];
      tile->bytesPerPixel = pixels.bytesPerPixel;
      // Each tile has a single level, starting at offset 0 of its own pixel buffer.
      tile->mipLevels.push_back({width, height, 0});
      const std::uint64_t rowBytes = width * bytesPerPixel;
      std::vector<std::uint8_t>& bytes = tile->pixels;
      bytes.reserve(rowBytes * height);
      // Row by row; what lies past the image's bytes is 0.
      for (std::uint32_t y = 0; y < height; ++y) {
        // Start of this tile row in the source. With a 640-pixel-wide image at 3 bytes per pixel,
        // the first row of tile 4 (top 256, left 256) starts (256 * 640 + 256) * 3 = 492288 bytes
        // into the level.
        const std::uint64_t from = first.offset + ((std::uint64_t{top} + y) * first.width + left) * bytesPerPixel;
        // Tested before subtracting, since a start past the end would wrap to a huge count.
        const std::uint64_t have = from < pixels.pixels.size() ? pixels.pixels.size() - from : 0;
        const std::uint64_t count = std::min(rowBytes, have);
        if (count > 0) bytes.insert(bytes.end(), pixels.pixels.begin() + from, pixels.pixels.begin() + from + count);
        // Fills a short row up to full width, so that the rows after it stay at their proper
        // offsets.
        bytes.resize(bytes.size() + (rowBytes - count));
      }
      ni::NiPointer<ni::NiSourceTexture> texture = ni::NiNew<ni::NiSourceTexture>();
      texture->hasPixelData = 1;
      texture->pixelData = tile;
      texture->pixelLayout = 5;
      texture->mipmapFormat = 2;
      texture->alphaFormat = 3;
      texture->isStatic = 1;
      // Comes last because the pixel data and format fields must be in place before the renderer
      // gets the texture.
      ni::NiRenderer::PrecacheTextureAll(texture.Get());
      out[index++] = texture;
      left += width;
    }
    top += height;
  }
  // Negative values make both FadeRunning and FadeDone false until StartFade is called.
  fadeTime = -1.0f;
  fadeElapsed = -1.0f;
  return true;
}

void LoadingScreen::CreateSpinner(const LevelLoadOptions* options) {
  const GameFileReader reader = ReaderOf(options);
  for (int n = 0; n < kSpinnerFrames; ++n) {
    char path[32];
    // Gives glbb00 to glbb05. A file that cannot be loaded leaves a null entry and the others are
    // still tried.
    std::snprintf(path, sizeof path, "images\\glbb%02d.nif", n);
    spinnerFrames[n] = LoadTexture(reader, path);
  }
  frame = 0;
  spinner = ni::NiNew<ni::NiScreenTexture>(spinnerFrames[0].Get());
  spinner->anchor = ni::NiScreenTexture::kAnchorCenter;
  spinner->AddRect(325, 540, 64, 128, 0, 0, kWhite);
  if (spinner->texturingProperty) spinner->texturingProperty->applyMode = 2;
  if (animated && camera) camera->AddScreenTexture(spinner.Get());
}

void LoadingScreen::Update(float dt) {
  time += dt;
  if (FadeRunning()) {
    // Capped at the fade time, so the brightness never drops below 0. With a fade of 2 seconds,
    // 0.5 elapsed gives 1 - 0.5 / 2 = 0.75.
    fadeElapsed = std::min(fadeElapsed + dt, fadeTime);
    const float v = 1.0f - fadeElapsed / fadeTime;
    for (ni::NiPointer<ni::NiScreenTexture>& tile : tiles) {
      if (!tile) continue;
      // Only the colour goes down; alpha stays 1, so the picture darkens instead of turning
      // transparent.
      for (ni::NiScreenTexture::Rect& rect : tile->rects) rect.color = {v, v, v, 1.0f};
      tile->changeFlags = 0xF;
    }
  }
  if (animated) {
    // Counts calls, not seconds, so the spinner's speed follows the frame rate.
    ++frame;
    if (spinner) {
      // Each image lasts 8 counts and the cycle 48: frame 8 picks image 1, frame 47 image 5 and
      // frame 48 image 0 again.
      spinner->texturingProperty->SetBaseTexture(spinnerFrames[(frame / kFramesPerSpinnerImage) % kSpinnerFrames].Get());
      spinner->changeFlags = 0xF;
      if (FadeRunning()) {
        const float v = 1.0f - fadeElapsed / fadeTime;
        for (ni::NiScreenTexture::Rect& rect : spinner->rects) rect.color = {v, v, v, 1.0f};
      }
    }
  }
  if (camera) camera->DrawScene(nullptr);
}

}  // namespace zov::game
