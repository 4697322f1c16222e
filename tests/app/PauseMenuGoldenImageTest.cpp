// The pause menu of the flow game copy drawn on the Direct3D 11 device over a cleared frame,
// read back and compared with its stored image in golden/.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "base/GameGlobals.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "shell/GamepadState.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app::testing {
namespace {

const fixtures::GoldenImageSet& PauseGoldens() {
  static const fixtures::GoldenImageSet set(ZOV_APP_GOLDEN_DIR, ZOV_APP_GOLDEN_ACTUAL_DIR,
                                            fixtures::GoldenImageSet::Manifest::kNameSizeSha1, 2);
  return set;
}

// The open menu with "resume" highlighted, then its options page.
TEST(PauseMenuGoldenImageTest, OpenMenuOverAClearedFrame) {
  render::test::LoadRenderXbe();
  fixtures::GoldenImageTarget target;
  std::string error;
  ASSERT_TRUE(target.Open(320, 240, error)) << error;
  {
    MenuHost host(FilesOf(fixtures::WriteFlowGameCopy()), &target.Renderer());
    input::GamepadState pad{};
    host.app->services.getPadState = [&pad](unsigned index) { return index == 0 ? &pad : nullptr; };
    PauseMenu menu(host.app.get());
    menu.Load();
    menu.Open();
    const auto tick = [&] {
      host.app->padSet.Update(TickLength, host.app->services.getPadState);
      host.manager->Update();
      menu.Update();
    };
    const auto press = [&](std::uint16_t buttons, int analog) {
      pad.buttons = buttons;
      if (analog >= 0) pad.analog[analog] = 255;
      tick();
      pad = input::GamepadState{};
      for (int i = 0; i < 12; ++i) tick();
    };
    render::nixbox::NiXBoxRenderer& renderer = target.Renderer();
    const auto draw = [&] {
      renderer.SetBackgroundColor({0.1f, 0.15f, 0.3f});
      renderer.BeginFrame();
      renderer.ClearBuffer(nullptr, 5);
      menu.Draw();
      renderer.EndFrame();
    };

    // Folded in, the backdrop at three quarters, "resume" highlighted.
    for (int i = 0; i < 60; ++i) tick();
    ASSERT_TRUE(menu.list->active);
    ASSERT_FLOAT_EQ(menu.backdropAlpha, PauseMenu::kBackdropMax);
    draw();
    PauseGoldens().Expect("pause-menu.png", target);

    // Options: the page folded in over the list, its first row lit.
    press(input::kPadDpadDown, -1);
    press(0, input::kPadA);
    for (int i = 0; i < 60 && menu.optionsPanel->appearing; ++i) tick();
    ASSERT_TRUE(menu.optionsPanel->active);
    ASSERT_FALSE(menu.optionsPanel->appearing);
    draw();
    PauseGoldens().Expect("pause-options.png", target);
  }
  target.Close();
}

}  // namespace
}  // namespace zov::game::app::testing
