// Screen text and a level HUD drawn by the renderer on the Direct3D 11 device, read back and
// compared with the images in golden/ (listed with their SHA-1 in golden/MANIFEST). A
// changed image fails and is written next to the build; `--update-goldens` rewrites the
// stored images and the manifest instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "hud/HudCounters.h"
#include "hud/HudHead.h"
#include "hud/LipSyncController.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/hud/HudTestSupport.h"
#include "tests/hud/PortraitSupport.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/HudTestLevel.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/render/RenderTestXbe.h"
#include "tests/world/PlayedLevel.h"
#include "world/Camera.h"

namespace zov::game {
namespace {

using render::test::RgbaImage;

constexpr int kTolerance = 2;
const fixtures::GoldenImageSet kGoldens{ZOV_HUD_GOLDEN_DIR, ZOV_HUD_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

class HudGoldenImageTest : public ::testing::Test {
 protected:
  // A back buffer of width x height; the logical screen follows its aspect.
  void Open(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target_.Open(width, height, error)) << error;
    renderer_ = &target_.Renderer();
    renderer_->SetBackgroundColor({0.1f, 0.15f, 0.3f});
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, 5);
    app::LogicalScreenWidth = app::LogicalWidthForAspect(static_cast<double>(width) / height);
  }
  void TearDown() override {
    app::LogicalScreenWidth = 640;
    target_.Close();
  }

  // Ends the frame and reads the back buffer.
  RgbaImage Capture() {
    renderer_->EndFrame();
    return target_.ReadBack();
  }
  void NextFrame() {
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, 5);
  }

  void ExpectGolden(const std::string& name) {
    RgbaImage actual = Capture();
    ASSERT_EQ(actual.texels.size(), std::size_t{width_} * height_);
    kGoldens.Expect(name, actual);
  }

  std::unique_ptr<TextObject> MakeText() {
    test::UseFont();
    return std::unique_ptr<TextObject>(TextObject::Create(0, nullptr, renderer_));
  }

  std::uint32_t width_ = 0, height_ = 0;
  fixtures::GoldenImageTarget target_;
  render::nixbox::NiXBoxRenderer* renderer_ = nullptr;
};

TEST(HudGoldenManifest, EveryStoredImageMatchesItsManifestEntry) { kGoldens.ExpectManifestMatchesImages(); }

TEST_F(HudGoldenImageTest, WrappedCentredText) {
  Open(320, 240);
  auto text = MakeText();
  ASSERT_NE(text, nullptr);
  text->hAlign = 0;
  text->color = {1.0f, 1.0f, 0.0f};  // the menus' yellow: the owner picks the colour
  ASSERT_NE(text->AddString(u"The quick brown fox jumps over the lazy dog", 0.5f, 0.8f, 0.2f, -1.0f, nullptr), 0);
  text->Update();
  text->Draw();
  ExpectGolden("text-wrapped-centred.png");
}

TEST_F(HudGoldenImageTest, RightAnchoredTextOnAWideScreen) {
  Open(384, 216);  // 16:9
  ASSERT_EQ(app::LogicalScreenWidth, 854);
  auto text = MakeText();
  ASSERT_NE(text, nullptr);
  text->hAlign = 2;
  text->wordWrap = false;
  text->SetAnchor(2);
  text->scaleX = 1.5f;
  text->scaleY = 1.7f;
  ASSERT_NE(text->AddString(u"Right 42", 0.95f, 0.9f, 0.0f, -1.0f, nullptr), 0);
  text->Update();
  text->Draw();
  ExpectGolden("text-right-anchored-16x9.png");
}

TEST_F(HudGoldenImageTest, LevelHudWithGaugesAndCounters) {
  Open(320, 240);
  test::UseFont();
  fixtures::HudTestLevel fixture("Level2-1");
  fixture.level->Renderer = renderer_;
  ni::NiCamera* overlay = fixture.level->CameraRef->GetOverlayCamera();
  overlay->renderer = renderer_;
  auto hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
  fixture.level->HudRef = hud;
  hud->CreateElements("Level2-1");
  hud->SendNumber("health", "set", 0.5f);
  hud->SendNumber("charge", "charge", 2.0f);
  for (int tick = 0; tick < 120; ++tick) hud->Update();  // the flash and the pulses are over
  // In the order of a level's frame: the elements, then the overlay camera with their pieces.
  hud->Draw();
  fixture.level->CameraRef->DrawOverlay();
  ExpectGolden("hud-level2-1.png");
}

// The weapons set's HUD with a weapon's glow, a quest item's pop-up, a life's glow and a hit's
// flash all running, hidden as a cutscene hides it: the frame holds the background alone.
// Shown again, the HUD stands as it does at rest, without any of them.
TEST_F(HudGoldenImageTest, AHiddenHudDrawsNothingAndShownAgainNoGlow) {
  Open(320, 240);
  test::UseFont();
  fixtures::HudTestLevel fixture("Level1-3");
  fixture.level->Renderer = renderer_;
  ni::NiCamera* overlay = fixture.level->CameraRef->GetOverlayCamera();
  overlay->renderer = renderer_;
  auto hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
  fixture.level->HudRef = hud;
  hud->CreateElements("Level1-3");
  for (int tick = 0; tick < 120; ++tick) hud->Update();  // the first pulses are over
  hud->SendString("weapons", "run_cool_effect", "");
  hud->SendString("weapons", "select", "Hammer");
  hud->SendNumber("weapons", "ammo", 25.0f);
  hud->SendString("items", "show", "Book");
  --fixture.level->Lives;
  hud->SendNumber("health", "set", 0.5f);
  for (int tick = 0; tick < 20; ++tick) hud->Update();
  hud->ShowAll(false);
  for (int tick = 0; tick < 30; ++tick) hud->Update();
  hud->Draw();
  fixture.level->CameraRef->DrawOverlay();
  const RgbaImage hidden = Capture();
  ASSERT_FALSE(hidden.texels.empty());
  EXPECT_EQ(std::count(hidden.texels.begin(), hidden.texels.end(), hidden.texels.front()),
            static_cast<std::ptrdiff_t>(hidden.texels.size()))
      << "the background alone";
  kGoldens.Expect("hud-hidden-level1-3.png", hidden);

  NextFrame();
  hud->ShowAll(true);
  hud->Update();
  hud->Draw();
  fixture.level->CameraRef->DrawOverlay();
  ExpectGolden("hud-shown-again-level1-3.png");
}

// The view from the eyes (all but Vek's) holds the HUD hidden: a script's show of all of it
// in the view shows nothing. A script's camera ends the view, and the HUD comes back as the
// script left it: the lives it hid by name in the view stay hidden.
TEST_F(HudGoldenImageTest, TheViewFromTheEyesHidesTheHudUntilAScriptsCameraEndsIt) {
  Open(320, 240);
  test::UseFont();
  fixtures::HudTestLevel fixture("Level2-1");
  fixture.level->Renderer = renderer_;
  Camera& camera = *fixture.level->CameraRef;
  camera.GetOverlayCamera()->renderer = renderer_;
  auto hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
  fixture.level->HudRef = hud;
  hud->CreateElements("Level2-1");
  for (int tick = 0; tick < 120; ++tick) hud->Update();  // the first pulses are over
  camera.BeginPlayerView(&fixture.player, true);
  hud->ShowAll(true);
  hud->ShowElement("lives", false);
  hud->Update();
  hud->Draw();
  camera.DrawOverlay();
  const RgbaImage inView = Capture();
  ASSERT_FALSE(inView.texels.empty());
  EXPECT_EQ(std::count(inView.texels.begin(), inView.texels.end(), inView.texels.front()),
            static_cast<std::ptrdiff_t>(inView.texels.size()))
      << "the background alone";
  kGoldens.Expect("hud-in-the-view-level2-1.png", inView);

  NextFrame();
  const ni::NiPoint3 at{0.0f, 10.0f, 0.0f};
  camera.SetStatic(&at, nullptr);
  hud->Update();
  hud->Draw();
  camera.DrawOverlay();
  ExpectGolden("hud-after-the-view-level2-1.png");
}

// The player's portrait: the fixture head in the window of its background's frame in the top
// left corner, lit by the player's own light (a stand-in player has no light holder), clipped by
// the mask left of the window. The background is drawn after the head, as in a level's frame.
struct PortraitLevel {
  explicit PortraitLevel(ni::NiRenderer* renderer) {
    test::UseFont();
    fixture.level->Renderer = renderer;
    overlay = fixture.level->CameraRef->GetOverlayCamera();
    overlay->renderer = renderer;
    def.hudHead = testing::PortraitData();
    fixture.player.characterDef = &def;
    auto ambient = ni::NiNew<ni::NiAmbientLight>();
    ambient->ambient = {0.35f, 0.3f, 0.3f};
    fixture.player.Light = ambient;  // the light CreateLight gives a placed character
    hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
    fixture.level->HudRef = hud;
    hud->CreateElements("Level2-1");
    hud->Update();
  }
  void Draw() {
    hud->Draw();
    fixture.level->CameraRef->DrawOverlay();
  }

  fixtures::HudTestLevel fixture{"Level2-1"};
  testing::PortraitDef def;
  ni::NiCamera* overlay = nullptr;
  std::shared_ptr<Hud> hud;
};

TEST_F(HudGoldenImageTest, HeadPortrait) {
  Open(320, 240);
  PortraitLevel level(renderer_);
  ASSERT_NE(dynamic_cast<HudHead*>(level.hud->FindElement("head"))->face, nullptr);
  level.Draw();
  ExpectGolden("hud-head-level2-1.png");
}

TEST_F(HudGoldenImageTest, AnOpenMouthChangesOnlyThePortrait) {
  Open(320, 240);
  PortraitLevel level(renderer_);
  level.Draw();
  const RgbaImage rest = Capture();

  LipSyncController& controller = level.fixture.player.lipSync;
  ni::NiPointer<LipSyncKeyFile> keys = testing::OpenMouthKeys();
  controller.Play(keys.Get());
  controller.time = 0.5f;  // half a second into the line
  level.hud->Update();
  NextFrame();
  level.Draw();
  const RgbaImage open = Capture();

  ASSERT_EQ(rest.texels.size(), open.texels.size());
  ASSERT_FALSE(rest.texels.empty());
  // The portrait's port: the top left 208 x 156 pixels of the 640 x 480 grid.
  const std::uint32_t portWidth = width_ * 208 / 640, portHeight = height_ * 156 / 480;
  int inside = 0, outside = 0;
  for (std::uint32_t y = 0; y < height_; ++y) {
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::size_t i = std::size_t{y} * width_ + x;
      if (rest.texels[i] == open.texels[i]) continue;
      (x < portWidth && y < portHeight ? inside : outside)++;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}


// Vek's archive of the synthetic level (one model under his root bone, the idle, walk and run
// sequences) carrying the fixture portrait head.
std::vector<std::uint8_t> VekArchiveWithPortrait() {
  fixtures::CharacterArchiveBuilder archive;
  for (unsigned index : {0u, 13u, 14u}) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = fixtures::XbeBuilder::AnimationName(index);
    archive.Add(sequence);
  }
  archive.files.push_back({"HUD_Head", fixtures::WritePortraitHeadScene(fixtures::WriteLipSyncFaceFile(testing::PortraitFace()))});
  return archive.Build();
}

// The portrait of the synthetic level played for real: Vek spawned at "Start" by his stage,
// his light holder fed by the level's light manager from the stage's lamp 8 above him
// (orange, range 12), the HUD the session makes. The portrait alone is drawn on a cleared
// frame: the face is lit by what lights Vek, the lamp too.
TEST_F(HudGoldenImageTest, ThePortraitIsLitByTheLightsThatLightThePlayer) {
  auto portrait = [this](bool lamp) {
    Open(320, 240);
    fixtures::TestLevelOptions options;
    options.lamp = lamp;
    fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
    files.Set("Chars\\vek.ucf", VekArchiveWithPortrait());
    for (auto& [path, bytes] : fixtures::HudTestLevel::HudFiles()) files.Set(path, bytes);
    fixtures::RecordingGameSound sound;
    RgbaImage image;
    {
      test::PlayedLevel played(files, sound, renderer_);
      for (int frame = 0; played.Ok() && frame < 10; ++frame) played.Frame();
      auto* head = played.Ok() && played.Level().HudRef
                       ? dynamic_cast<HudHead*>(played.Level().HudRef->FindElement("head"))
                       : nullptr;
      EXPECT_TRUE(head != nullptr && head->face != nullptr) << "lamp " << lamp;
      if (head != nullptr && head->face) {
        NextFrame();
        head->Draw();
        image = Capture();
      }
    }
    target_.Close();
    return image;
  };
  const RgbaImage lit = portrait(true);
  const RgbaImage unlit = portrait(false);
  ASSERT_FALSE(lit.texels.empty());
  ASSERT_EQ(lit.texels.size(), unlit.texels.size());
  int changed = 0;
  for (std::size_t i = 0; i < lit.texels.size(); ++i) changed += lit.texels[i] != unlit.texels[i];
  EXPECT_GT(changed, 100) << "the lamp lighting Vek leaves his portrait as it was";
  kGoldens.Expect("hud-head-lit-by-the-lamp.png", lit);
}

}  // namespace
}  // namespace zov::game
