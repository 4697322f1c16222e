// The error overlay and the memory-card dialog box drawn by the renderer on the Direct3D 11
// device, read back and compared with the images in golden/ (listed with their SHA-1 in
// golden/MANIFEST). A changed image fails and is written next to the build;
// `--update-goldens` rewrites the stored images and the manifest instead.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    ASSERT_TRUE(target_.Open(width_, height_, error)) << error;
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

  std::uint32_t width_ = kWidth, height_ = kHeight;
  fixtures::GoldenImageTarget target_;
  std::unique_ptr<MenuHost> host_;
};

// The dialog box at a size its prompt can be read at.
class DialogGoldenImageTest : public MenuGoldenImageTest {
 protected:
  DialogGoldenImageTest() {
    width_ = 320;
    height_ = 240;
  }

  // Puts the choices `first` and `second` up with `selected` highlighted, opens the box with
  // the prompt it holds, lets it finish opening and compares it with the stored image.
  void ExpectOpenBox(int first, int second, int selected, const std::string& name) {
    DialogMenu& box = host_->Manager().dialog;
    box.SetOptionTexts(first, second);
    box.Select(selected);
    ASSERT_TRUE(box.Open());
    for (int i = 0; i < 200 && !box.IsIdle(); ++i) host_->Manager().Update();
    ASSERT_TRUE(box.IsIdle());
    ASSERT_TRUE(box.visible);
    box.Draw();
    ExpectGolden(name);
  }
};

TEST(MenuGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { kGoldens.ExpectManifestMatchesImages(); }

TEST_F(MenuGoldenImageTest, ErrorOverlayOverAClearedFrame) {
  host_->Overlay().Show("ERRCTRLINGAME", 3);
  host_->Overlay().Draw();
  ExpectGolden("error-overlay.png");
}

// The box as the in-game save asks whether to save over a save: the copy's prompt of that
// key, yes and no, no selected.
TEST_F(DialogGoldenImageTest, DialogBoxOpenWithAPromptAndYesNo) {
  ASSERT_TRUE(host_->Manager().dialog.ShowTextByKey("MEMCARD_016"));
  ExpectOpenBox(1, 2, DialogMenu::kNo, "dialog-box.png");
}

// The longest prompt, as the start-up check shows it on a card short of space: the missing
// blocks in place of its token, and the first choice, which wraps narrower than the others.
TEST_F(DialogGoldenImageTest, TheLongestPromptAndTheNarrowChoiceKeepToTheBox) {
  const std::string text = fixtures::MemcardText("MEMCARD_047", "4");
  ASSERT_NE(text.find('4'), std::string::npos);
  const std::u16string wide(text.begin(), text.end());
  ASSERT_TRUE(host_->Manager().dialog.ShowText(wide.c_str()));
  ExpectOpenBox(7, 5, DialogMenu::kYes, "dialog-box-short-of-space.png");
}

}  // namespace
}  // namespace zov::game::app::testing
