// Screen pieces in windows of other sizes and shapes. The game lays its screen pieces out on
// 640 x 480; the device draws a logical screen as wide as the window's aspect asks and
// presents it scaled into the window as large as it fits, centred. Each piece must land in
// the window where it lands on 640 x 480, scaled, an anchored one at its edge of a wider
// logical screen.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/ScreenPlacement.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::render {
namespace {

using ni::NiNew;
using ni::NiPointer;

// A 4 x 4 texture of one colour, given as R, G, B (stored as the device's B, G, R, A).
NiPointer<ni::NiSourceTexture> SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto pixels = NiNew<ni::NiPixelData>();
  pixels->MakeArgb32(4, 4);
  for (std::size_t i = 0; i + 3 < pixels->pixels.size(); i += 4) {
    pixels->pixels[i] = b;
    pixels->pixels[i + 1] = g;
    pixels->pixels[i + 2] = r;
    pixels->pixels[i + 3] = 0xFF;
  }
  auto texture = NiNew<ni::NiSourceTexture>();
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

// A piece's box on the 640 x 480 screen (x0, y0 to x1, y1 from the top left), its anchor and
// the colour it shows (RGBA8 as read back).
struct Piece {
  const char* what;
  int x0, y0, x1, y1;
  std::uint8_t anchor;
  std::uint32_t color;
};
constexpr Piece kTexturePieces[] = {
    {"a left-anchored screen texture", 40, 40, 104, 72, game::app::kAnchorLeft, test::Rgba(255, 0, 0)},
    {"a right-anchored screen texture", 536, 40, 600, 72, game::app::kAnchorRight, test::Rgba(0, 255, 0)},
};
// Positions from the bottom left in [0, 1] of the 640 x 480 screen.
constexpr Piece kPolygonPiece = {"a centred screen polygon", 288, 384, 352, 432, game::app::kAnchorCentre,
                                 test::Rgba(0, 0, 255)};

// The window's picture after the present: the swap chain's buffer 0.
test::RgbaImage Presented(xd3d::D3D11Device& device) {
  platform::d3d11::ID3D11Texture2D* buffer = nullptr;
  if (device.GetSwapChain() == nullptr || device.GetSwapChain()->GetBuffer(0, &buffer) != 0 || buffer == nullptr) {
    return {};
  }
  platform::d3d11::D3D11_TEXTURE2D_DESC desc{};
  buffer->GetDesc(&desc);
  test::RgbaImage image{desc.Width, desc.Height, test::ReadTexture(device.GetD3DDevice(), device.GetContext(), buffer)};
  buffer->Release();
  return image;
}

// The share of the window's texels inside (inset by two pixels) of where `piece` should land
// that show its colour, and the share in a ring three to five pixels outside that do.
struct Landing {
  double inside = 0.0, outside = 0.0;
};
Landing Measure(const test::RgbaImage& image, int logicalWidth, const Piece& piece) {
  const fixtures::ScreenPlacement place = fixtures::PlaceLogicalScreen(image.width, image.height, logicalWidth);
  const int shift = fixtures::AnchorShift(piece.anchor, logicalWidth);
  const double x0 = place.left + (piece.x0 + shift) * place.scaleX, x1 = place.left + (piece.x1 + shift) * place.scaleX;
  const double y0 = place.top + piece.y0 * place.scaleY, y1 = place.top + piece.y1 * place.scaleY;
  const auto shows = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) return false;
    const std::uint32_t texel = image.texels[static_cast<std::size_t>(y) * image.width + x];
    for (int c = 0; c < 3; ++c) {
      if (std::abs(static_cast<int>(test::Channel(texel, c)) - static_cast<int>(test::Channel(piece.color, c))) > 24)
        return false;
    }
    return true;
  };
  Landing landing;
  int in = 0, inShown = 0, out = 0, outShown = 0;
  for (int y = static_cast<int>(y0) - 5; y <= static_cast<int>(y1) + 5; ++y) {
    for (int x = static_cast<int>(x0) - 5; x <= static_cast<int>(x1) + 5; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (cx > x0 + 2 && cx < x1 - 2 && cy > y0 + 2 && cy < y1 - 2) {
        ++in;
        inShown += shows(x, y) ? 1 : 0;
      } else if (cx < x0 - 3 || cx > x1 + 3 || cy < y0 - 3 || cy > y1 + 3) {
        ++out;
        outShown += shows(x, y) ? 1 : 0;
      }
    }
  }
  landing.inside = in > 0 ? static_cast<double>(inShown) / in : 0.0;
  landing.outside = out > 0 ? static_cast<double>(outShown) / out : 1.0;
  return landing;
}

class ScreenPiecePlacementTest : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {
 protected:
  void TearDown() override {
    game::app::LogicalScreenWidth = 640;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  SDL_Window* window_ = nullptr;
};

TEST_P(ScreenPiecePlacementTest, PiecesLandWhereTheyLandOn640x480Scaled) {
  const auto [width, height] = GetParam();
  test::LoadRenderXbe();
  test::UseOffscreenVideo();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  window_ = SDL_CreateWindow("pieces", static_cast<int>(width), static_cast<int>(height),
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  // As start-up sets them: the logical screen follows the window's aspect, the scale is
  // automatic.
  const int logicalWidth = game::app::LogicalWidthForAspect(static_cast<double>(width) / height);
  game::app::LogicalScreenWidth = logicalWidth;
  auto device = std::make_unique<xd3d::D3D11Device>();
  device->SetBackBufferSize(static_cast<std::uint32_t>(logicalWidth), 480);
  device->SetRenderScale(0.0);
  std::string error;
  ASSERT_TRUE(device->Create(window_, width, height, error)) << error;
  {
    nixbox::NiXBoxRenderer renderer(device.get());
    renderer.SetBackgroundColor({0.0f, 0.0f, 0.0f});
    renderer.SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f},
                           {0.0f, 1.0f, 1.0f, 0.0f});
    renderer.BeginFrame();
    renderer.ClearBuffer(nullptr, 5);

    for (const Piece& piece : kTexturePieces) {
      const std::uint32_t c = piece.color;
      auto screenTexture = NiNew<ni::NiScreenTexture>(
          SolidTexture(static_cast<std::uint8_t>(test::Channel(c, 0)), static_cast<std::uint8_t>(test::Channel(c, 1)),
                       static_cast<std::uint8_t>(test::Channel(c, 2)))
              .Get());
      screenTexture->AddRect(static_cast<std::int16_t>(piece.y0), static_cast<std::int16_t>(piece.x0),
                             static_cast<std::uint16_t>(piece.x1 - piece.x0),
                             static_cast<std::uint16_t>(piece.y1 - piece.y0), 0, 0, {1, 1, 1, 1});
      screenTexture->anchor = piece.anchor;
      screenTexture->changeFlags = 1;
      renderer.RenderScreenTexture(screenTexture.Get());
    }
    const Piece& p = kPolygonPiece;
    const float l = p.x0 / 640.0f, r = p.x1 / 640.0f, b = 1.0f - p.y1 / 480.0f, t = 1.0f - p.y0 / 480.0f;
    const ni::NiPoint3 positions[4] = {{l, b, 0.0f}, {r, b, 0.0f}, {l, t, 0.0f}, {r, t, 0.0f}};
    const ni::NiColorA blue{0, 0, 1, 1};
    const ni::NiColorA colors[4] = {blue, blue, blue, blue};
    auto polygon = NiNew<ni::NiScreenPolygon>(4, positions, nullptr, colors);
    polygon->strip = 1;
    polygon->anchor = p.anchor;
    auto vertexColor = NiNew<ni::NiVertexColorProperty>();
    vertexColor->sourceMode = 1;
    vertexColor->lightingMode = 0;
    polygon->AttachProperty(vertexColor.Get());
    renderer.RenderScreenPolygon(polygon.Get());
    renderer.EndFrame();
    renderer.DisplayFrame();
  }
  const test::RgbaImage image = Presented(*device);
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  for (const Piece* piece : {&kTexturePieces[0], &kTexturePieces[1], &kPolygonPiece}) {
    const Landing landing = Measure(image, logicalWidth, *piece);
    EXPECT_GT(landing.inside, 0.98) << piece->what << " in " << width << " x " << height;
    EXPECT_LT(landing.outside, 0.02) << piece->what << " in " << width << " x " << height;
  }
  device.reset();
}

// 4:3 at its size and larger, wider (16:9, 16:10, a 1366-pixel laptop screen, 21:9 with a
// wider logical screen), narrower (5:4) and taller than wide.
INSTANTIATE_TEST_SUITE_P(Windows, ScreenPiecePlacementTest,
                         ::testing::Values(std::pair{640u, 480u}, std::pair{1024u, 768u}, std::pair{1280u, 720u},
                                           std::pair{1680u, 1050u}, std::pair{1366u, 768u}, std::pair{2560u, 1080u},
                                           std::pair{1280u, 1024u}, std::pair{600u, 800u}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace zov::render
