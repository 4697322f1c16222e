// The App's screens on logical screens of 16:9 and 21:9 against 4:3, drawn by the renderer on
// the Direct3D 11 device and read back: the error pop-up, the memory-card dialog box, the
// pause menu with its backdrop, the level's breakdown and the death screen's picture are laid
// out about the middle of the screen, so the wide frame's middle 640 columns show what the
// 4:3 frame shows, at the same size; beyond them lies only what the screen's own backdrop or
// the background puts there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/BreakdownScreen.h"
#include "app/DeathContext.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "base/GameGlobals.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "shell/GamepadState.h"
#include "shell/LogicalScreen.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/BreakdownScene.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app::testing {
namespace {

using render::test::RgbaImage;

// One screen: the host's files, and what brings it up and draws it on the host (between the
// frame's clear and its end).
struct Screen {
  const char* what;
  bool flowCopy;  // the flow game copy's files (the pause menu's and the death screen's scenes)
  std::function<std::function<void()>(MenuHost&)> open;
};

RgbaImage DrawAt(int width, const Screen& screen) {
  render::test::LoadRenderXbe();
  LogicalScreenWidth = width;
  RgbaImage image;
  fixtures::GoldenImageTarget target;
  std::string error;
  const bool opened = target.Open(static_cast<std::uint32_t>(width), 480, error);
  EXPECT_TRUE(opened) << error;
  if (opened) {
    {
      MenuHost host(screen.flowCopy ? FilesOf(fixtures::WriteFlowGameCopy()) : fixtures::MenuFiles(),
                    &target.Renderer());
      const std::function<void()> draw = screen.open(host);
      render::nixbox::NiXBoxRenderer& renderer = target.Renderer();
      renderer.SetBackgroundColor({0.1f, 0.15f, 0.3f});
      renderer.BeginFrame();
      renderer.ClearBuffer(nullptr, 5);
      draw();
      renderer.EndFrame();
      image = target.ReadBack();
    }
    target.Close();
  }
  LogicalScreenWidth = 640;
  return image;
}

// The share of the middle 640 columns of `wide` whose texels differ from `fourThree` by more
// than a few levels in a channel.
double MiddleDiffers(const RgbaImage& fourThree, const RgbaImage& wide) {
  const std::uint32_t left = (wide.width - 640) / 2;
  std::size_t differ = 0;
  for (std::uint32_t y = 0; y < 480; ++y) {
    for (std::uint32_t x = 0; x < 640; ++x) {
      const std::uint32_t a = fourThree.texels[std::size_t{y} * 640 + x];
      const std::uint32_t b = wide.texels[std::size_t{y} * wide.width + left + x];
      for (int c = 0; c < 3; ++c) {
        if (std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)) > 12) {
          ++differ;
          break;
        }
      }
    }
  }
  return static_cast<double>(differ) / (640.0 * 480.0);
}

TEST(AppScreensWideTest, ScreensKeepTheirMiddleAtEveryAspect) {
  const Screen screens[] = {
      {"the error pop-up", false,
       [](MenuHost& host) -> std::function<void()> {
         host.Overlay().Show("ERRCTRLINGAME", 3);
         return [&host] { host.Overlay().Draw(); };
       }},
      {"the dialog box", false,
       [](MenuHost& host) -> std::function<void()> {
         DialogMenu& box = host.Manager().dialog;
         EXPECT_TRUE(box.ShowTextByKey("MEMCARD_016"));
         box.SetOptionTexts(1, 2);
         box.Select(DialogMenu::kNo);
         EXPECT_TRUE(box.Open());
         for (int i = 0; i < 200 && !box.IsIdle(); ++i) host.Manager().Update();
         EXPECT_TRUE(box.IsIdle());
         return [&box] { box.Draw(); };
       }},
      {"the pause menu over its backdrop", true,
       [](MenuHost& host) -> std::function<void()> {
         host.app->services.getPadState = [](unsigned index) -> const input::GamepadState* {
           static const input::GamepadState idle{};  // no button held
           return index == 0 ? &idle : nullptr;
         };
         auto menu = std::make_shared<PauseMenu>(host.app.get());
         menu->Load();
         menu->Open();
         for (int i = 0; i < 60; ++i) {
           host.app->padSet.Update(TickLength, host.app->services.getPadState);
           host.manager->Update();
           menu->Update();
         }
         EXPECT_TRUE(menu->list->active);
         return [menu] { menu->Draw(); };
       }},
      {"the level's breakdown", false,
       [](MenuHost& host) -> std::function<void()> {
         host.files["pause\\breakdown.nif"] = fixtures::BreakdownNif();
         auto screen = std::make_shared<BreakdownScreen>(host.app.get());
         screen->Show();
         screen->visible = true;  // as the App sets it after the show
         for (int i = 0; i < 60; ++i) screen->Update();  // its panels risen in
         return [screen] { screen->Draw(); };
       }},
      {"the death screen's picture", true,
       [](MenuHost& host) -> std::function<void()> {
         auto death = std::make_shared<DeathContext>(host.app.get());
         EXPECT_TRUE(death->Enter());
         EXPECT_TRUE(death->Update());  // the picture comes up
         return [death] { death->Draw(1.0f / 60.0f); };
       }},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.what);
    const RgbaImage fourThree = DrawAt(640, screen);
    ASSERT_EQ(fourThree.texels.size(), std::size_t{640} * 480);
    std::size_t drawn = 0;
    for (const std::uint32_t texel : fourThree.texels) drawn += texel != fourThree.texels.front() ? 1 : 0;
    EXPECT_GT(drawn, std::size_t{2000}) << "a screen to compare";
    for (const double aspect : {16.0 / 9.0, 21.0 / 9.0}) {
      const int width = LogicalWidthForAspect(aspect);
      SCOPED_TRACE(width);
      const RgbaImage wide = DrawAt(width, screen);
      ASSERT_EQ(wide.texels.size(), std::size_t(width) * 480);
      EXPECT_LT(MiddleDiffers(fourThree, wide), 0.01);
    }
  }
}

}  // namespace
}  // namespace zov::game::app::testing
