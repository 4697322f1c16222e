// The pause menu of the flow game copy drawn on the Direct3D 11 device over a cleared frame,
// read back and compared with its stored image in golden/.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "base/GameGlobals.h"
#include "render/nixbox/NiXBoxRenderer.h"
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

TEST(PauseMenuGoldenImageTest, OpenMenuOverAClearedFrame) {
  render::test::LoadRenderXbe();
  fixtures::GoldenImageTarget target;
  std::string error;
  ASSERT_TRUE(target.Open(160, 120, error)) << error;
  {
    MenuHost host(FilesOf(fixtures::WriteFlowGameCopy()), &target.Renderer());
    PauseMenu menu(host.app.get());
    menu.Load();
    menu.Open();
    // Folded in, the backdrop at three quarters, "resume" highlighted.
    for (int i = 0; i < 60; ++i) {
      host.app->padSet.Update(TickLength, host.app->services.getPadState);
      menu.Update();
    }
    ASSERT_TRUE(menu.list->active);
    ASSERT_FLOAT_EQ(menu.backdropAlpha, PauseMenu::kBackdropMax);

    render::nixbox::NiXBoxRenderer& renderer = target.Renderer();
    renderer.SetBackgroundColor({0.1f, 0.15f, 0.3f});
    renderer.BeginFrame();
    renderer.ClearBuffer(nullptr, 5);
    menu.Draw();
    renderer.EndFrame();
    PauseGoldens().Expect("pause-menu.png", target);
  }
  target.Close();
}

}  // namespace
}  // namespace zov::game::app::testing
