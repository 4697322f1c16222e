// The level HUDs on logical screens of 16:9 and 21:9 against 4:3, drawn by the renderer on
// the Direct3D 11 device piece by piece and read back: with the pieces that move or are laid
// out in code caught moving (the item pop-up and its spinning glow, the weapon's glow, the
// counters' pulse and the life's glow, the health gauge, the walker's bars, hit indicators
// and rockets), every piece keeps its size and shape and its distance to its edge of the
// screen: it is the 4:3 picture shifted by nothing (left), by half the extra width (centre)
// or by all of it (right).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hud/Hud.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenPolygon.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/hud/HudTestSupport.h"
#include "tests/hud/PortraitSupport.h"
#include "tests/render/RenderTestXbe.h"
#include "world/Camera.h"

namespace zov::game {
namespace {

using render::test::RgbaImage;

// The box of the texels that differ from the background, in logical pixels (the back buffer
// is the logical screen at scale 1).
struct Box {
  int x0, y0, x1, y1;
};
std::optional<Box> Drawn(const RgbaImage& image) {
  std::optional<Box> box;
  const std::uint32_t background = image.texels.empty() ? 0 : image.texels.front();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.texels[std::size_t{y} * image.width + x] == background) continue;
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (!box) box = Box{ix, iy, ix + 1, iy + 1};
      box->x0 = std::min(box->x0, ix);
      box->y0 = std::min(box->y0, iy);
      box->x1 = std::max(box->x1, ix + 1);
      box->y1 = std::max(box->y1, iy + 1);
    }
  }
  return box;
}

// One piece as drawn: what it is, the anchor the renderer places it by (none for a text) and
// its box (none when it shows nothing in this state).
struct Piece {
  std::string what;
  std::optional<std::uint8_t> anchor;
  std::optional<Box> box;
};

// A level's HUD on a logical screen `width` x 480, the Player with the fixture's portrait head,
// driven through `drive` (the same messages and ticks at every width), then drawn one piece
// at a time: each screen polygon of the HUD's camera alone, then each element's own drawing
// (its text, the portrait) alone.
std::vector<Piece> DrawPieces(int width, const std::string& levelName,
                              const std::function<void(fixtures::HudTestLevel&, Hud&)>& drive) {
  std::vector<Piece> pieces;
  render::test::LoadRenderXbe();
  app::LogicalScreenWidth = width;
  fixtures::GoldenImageTarget target;
  std::string error;
  const bool opened = target.Open(static_cast<std::uint32_t>(width), 480, error);
  EXPECT_TRUE(opened) << error;
  if (!opened) return pieces;
  render::nixbox::NiXBoxRenderer& renderer = target.Renderer();
  renderer.SetBackgroundColor({0.1f, 0.15f, 0.3f});
  {
    test::UseFont();
    fixtures::HudTestLevel fixture(levelName);
    testing::PortraitDef portrait;
    portrait.hudHead = testing::PortraitData();
    fixture.player.characterDef = &portrait;
    fixture.level->Renderer = &renderer;
    ni::NiCamera* overlay = fixture.level->CameraRef->GetOverlayCamera();
    overlay->renderer = &renderer;
    auto hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
    fixture.level->HudRef = hud;
    hud->CreateElements(levelName);
    drive(fixture, *hud);

    const auto frame = [&](const std::function<void()>& draw) {
      renderer.SetCameraData(overlay->world.translation, overlay->worldDirection, overlay->worldUp,
                             overlay->worldRight, overlay->frustum, overlay->viewport);
      renderer.BeginFrame();
      renderer.ClearBuffer(nullptr, 5);
      draw();
      renderer.EndFrame();
      return Drawn(target.ReadBack());
    };
    for (std::size_t i = 0; i < overlay->screenPolygons.size(); ++i) {
      ni::NiScreenPolygon* polygon = overlay->screenPolygons[i].Get();
      if (polygon == nullptr) continue;
      pieces.push_back({"screen polygon " + std::to_string(i), polygon->anchor,
                        frame([&] { renderer.RenderScreenPolygon(polygon); })});
    }
    for (HudElement* element : hud->elements) {
      pieces.push_back({std::string("element ") + element->name, std::nullopt, frame([&] { element->Draw(); })});
    }
    hud.reset();
    fixture.level->HudRef.reset();
  }
  target.Close();
  app::LogicalScreenWidth = 640;
  return pieces;
}

struct HudState {
  const char* what;
  const char* level;
  std::function<void(fixtures::HudTestLevel&, Hud&)> drive;
};

TEST(HudWideScreenTest, EveryPieceKeepsItsShapeAndItsEdge) {
  const HudState setups[] = {
      {"the charge HUD with an item's pop-up, a pulse and a life's glow running", "Level2-1",
       [](fixtures::HudTestLevel& level, Hud& hud) {
         for (int tick = 0; tick < 60; ++tick) hud.Update();
         hud.SendNumber("health", "set", 0.6f);
         hud.SendNumber("charge", "charge", 3.0f);
         hud.SendString("items", "show", "Book");
         ++level.level->QuibbetsFound;
         ++level.level->Collectables;
         --level.level->Lives;
         hud.SendString("info", "add", "HINT_USE");
         hud.SendNumber("checkpoint", "show", -1.0f);
         for (int tick = 0; tick < 50; ++tick) hud.Update();  // the pop-up fading in, its glow turned
       }},
      {"the weapons HUD with a weapon's glow", "Level1-3",
       [](fixtures::HudTestLevel&, Hud& hud) {
         for (int tick = 0; tick < 60; ++tick) hud.Update();
         hud.SendString("weapons", "run_cool_effect", "");
         hud.SendString("weapons", "select", "Pistol");
         hud.SendNumber("weapons", "ammo", 25.0f);
         for (int tick = 0; tick < 20; ++tick) hud.Update();
       }},
      {"the walker's HUD hit from every side with rockets", "Level1-6",
       [](fixtures::HudTestLevel& level, Hud& hud) {
         level.player.walker = &level.walker;
         for (int tick = 0; tick < 60; ++tick) hud.Update();
         hud.SendNumber("cw_hud", "health", 0.6f);
         hud.SendNumber("cw_hud", "ammo", 0.3f);
         hud.SendNumber("cw_hud", "set_rockets", 12.0f);
         hud.SendNumber("cw_hud", "show_indicator", -1.0f);
         for (int tick = 0; tick < 10; ++tick) hud.Update();
       }},
  };
  for (const HudState& setup : setups) {
    SCOPED_TRACE(setup.what);
    const std::vector<Piece> fourThree = DrawPieces(640, setup.level, setup.drive);
    ASSERT_FALSE(fourThree.empty());
    int seen = 0;
    for (const Piece& piece : fourThree) seen += piece.box ? 1 : 0;
    EXPECT_GE(seen, 8) << "pieces to compare";
    for (const double aspect : {16.0 / 9.0, 21.0 / 9.0}) {
      const int width = app::LogicalWidthForAspect(aspect);
      SCOPED_TRACE(width);
      const std::vector<Piece> wide = DrawPieces(width, setup.level, setup.drive);
      ASSERT_EQ(wide.size(), fourThree.size());
      for (std::size_t i = 0; i < wide.size(); ++i) {
        const Piece& was = fourThree[i];
        const Piece& is = wide[i];
        SCOPED_TRACE(is.what);
        ASSERT_EQ(is.what, was.what);
        ASSERT_EQ(is.box.has_value(), was.box.has_value());
        if (!is.box) continue;
        EXPECT_NEAR(is.box->x1 - is.box->x0, was.box->x1 - was.box->x0, 1) << "its width";
        EXPECT_NEAR(is.box->y0, was.box->y0, 1);
        EXPECT_NEAR(is.box->y1, was.box->y1, 1);
        const int shift = is.box->x0 - was.box->x0;
        const int extra = width - 640;
        if (is.anchor) {
          // The renderer places an anchored polygon; one without an anchor would stretch.
          EXPECT_NE(*is.anchor, app::kAnchorNone) << "laid out for 4:3, it stretches";
          const int expected = *is.anchor == app::kAnchorRight ? extra : *is.anchor == app::kAnchorCentre ? extra / 2 : 0;
          EXPECT_NEAR(shift, expected, 1) << "anchor " << int{*is.anchor};
        } else {
          EXPECT_TRUE(std::abs(shift) <= 1 || std::abs(shift - extra / 2) <= 1 || std::abs(shift - extra) <= 1)
              << "shifted by " << shift << " of " << extra;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zov::game
