// The error overlay and the memory-card dialog box drawn by the renderer on the Direct3D 11
// device, read back and compared with the images in golden/ (listed with their SHA-1 in
// golden/MANIFEST). A changed image fails and is written next to the build;
// `--update-goldens` rewrites the stored images and the manifest instead.
#include <gtest/gtest.h>

#include <memory>

#include "render/nixbox/NiXBoxRenderer.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app::testing {
namespace {

constexpr int kTolerance = 2;
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;
const fixtures::GoldenImageSet kGoldens{ZOV_APP_GOLDEN_DIR, ZOV_APP_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

class MenuGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(kWidth, kHeight, error)) << error;
    host_ = std::make_unique<MenuHost>(fixtures::MenuFiles(), &target_.Renderer());
    target_.Renderer().SetBackgroundColor({0.1f, 0.15f, 0.3f});
    target_.Renderer().BeginFrame();
    target_.Renderer().ClearBuffer(nullptr, 5);
  }
  void TearDown() override {
    host_.reset();
    target_.Close();
  }

  // Ends the frame and compares the back buffer with the stored image `name`.
  void ExpectGolden(const std::string& name) {
    target_.Renderer().EndFrame();
    kGoldens.Expect(name, target_);
  }

  fixtures::GoldenImageTarget target_;
  std::unique_ptr<MenuHost> host_;
};

TEST(MenuGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { kGoldens.ExpectManifestMatchesImages(); }

TEST_F(MenuGoldenImageTest, ErrorOverlayOverAClearedFrame) {
  host_->Overlay().Show("ERRCTRLINGAME", 3);
  host_->Overlay().Draw();
  ExpectGolden("error-overlay.png");
}

TEST_F(MenuGoldenImageTest, DialogBoxOpenWithAPromptAndYesNo) {
  DialogMenu& box = host_->Manager().dialog;
  ASSERT_TRUE(box.ShowText(u"Overwrite the save?"));
  box.SetOptionTexts(1, 2);
  box.Select(DialogMenu::kNo);
  ASSERT_TRUE(box.Open());
  for (int i = 0; i < 200 && !box.IsIdle(); ++i) host_->Manager().Update();
  ASSERT_TRUE(box.IsIdle());
  ASSERT_TRUE(box.visible);
  box.Draw();
  ExpectGolden("dialog-box.png");
}

}  // namespace
}  // namespace zov::game::app::testing
