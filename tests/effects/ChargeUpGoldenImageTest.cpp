// The charge-up icon drawn by the renderer on the Direct3D 11 device over a level's HUD, on
// logical screens of 4:3, 16:9 and 21:9, read back: where its flight ends against the first
// charge pip as drawn, and its shape. The 16:9 frame of its arrival is compared with the
// stored image in golden/ (listed with its SHA-1 in golden/MANIFEST). The recharge icon that
// rises over the player, drawn by the level's camera, keeps its shape on the same screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "effects/ChargeUpEffect.h"
#include "effects/EffectDefs.h"
#include "effects/RechargeEffect.h"
#include "hud/Hud.h"
#include "hud/HudGauges.h"
#include "hud/TextObject.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "scene/NiPixelData.h"
#include "scene/NiSourceTexture.h"
#include "shell/LogicalScreen.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/HudTestLevel.h"
#include "tests/render/RenderTestXbe.h"
#include "world/Camera.h"

namespace zov::game {
namespace {

using render::test::RgbaImage;

const fixtures::GoldenImageSet kGoldens{ZOV_EFFECTS_GOLDEN_DIR, ZOV_EFFECTS_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSha1, 2};

ni::NiPointer<ni::NiSourceTexture> WhiteTexture() {
  auto pixels = ni::NiNew<ni::NiPixelData>();
  pixels->MakeArgb32(8, 8);
  std::fill(pixels->pixels.begin(), pixels->pixels.end(), std::uint8_t{0xFF});
  auto texture = ni::NiNew<ni::NiSourceTexture>();
  texture->name = texture->fileName = "chrg_fx.tga";
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

// The box of the texels that are not black, in logical pixels from the top left (the back
// buffer is the logical screen at scale 1).
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 one past the last texel
  double CentreX() const { return 0.5 * (x0 + x1); }
  double CentreY() const { return 0.5 * (y0 + y1); }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};
std::optional<Box> Drawn(const RgbaImage& image) {
  std::optional<Box> box;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if ((image.texels[std::size_t{y} * image.width + x] & 0x00FFFFFFu) == 0) continue;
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

// A level with the HUD of "Level2-1" on a logical screen `width` x 480, its scene camera at
// the origin looking along +x with the level's lens, and the charge-up definition with a
// white icon.
class ChargeUpScreen {
 public:
  explicit ChargeUpScreen(int width) {
    render::test::LoadRenderXbe();
    app::LogicalScreenWidth = width;
    std::string error;
    opened_ = target_.Open(static_cast<std::uint32_t>(width), 480, error);
    EXPECT_TRUE(opened_) << error;
    if (!opened_) return;
    renderer_ = &target_.Renderer();
    renderer_->SetBackgroundColor({0.0f, 0.0f, 0.0f});
    fixture_.level->Renderer = renderer_;
    fixture_.level->CameraRef->GetOverlayCamera()->renderer = renderer_;
    view_ = ni::NiNew<ni::NiCamera>();
    view_->renderer = renderer_;
    fixture_.level->CameraRef->SetNiCamera(view_.Get());
    fixture_.level->CameraRef->ResetLens();
    fixture_.level->CameraRef->Apply();  // the lens widened for the screen, as every frame
    hud_ = std::make_shared<Hud>(fixture_.level.get(), fixture_.Reader());
    fixture_.level->HudRef = hud_;
    hud_->CreateElements("Level2-1");
    charge_ = dynamic_cast<HudCharge*>(hud_->FindElement("charge"));
    def_.Textures[0] = WhiteTexture();
    def_.Textures[1] = WhiteTexture();
  }
  ~ChargeUpScreen() {
    delete effect_;
    hud_.reset();
    fixture_.level->HudRef.reset();
    view_ = nullptr;
    fixture_.level.reset();
    target_.Close();
    app::LogicalScreenWidth = 640;
  }
  bool Ready() const { return opened_ && charge_ != nullptr && charge_->pips[0] != nullptr; }

  // The first pip alone, as the HUD's camera draws it.
  RgbaImage DrawFirstPip() {
    Begin();
    renderer_->RenderScreenPolygon(charge_->pips[0].Get());
    return End();
  }
  // `scene` through the level's scene camera, alone.
  RgbaImage DrawScene(ni::NiAVObject* scene) {
    Begin();
    view_->DrawScene(scene);
    return End();
  }
  fixtures::HudTestLevel& Fixture() { return fixture_; }

  // The icon alone, as the level's scene camera draws its screen pieces.
  RgbaImage DrawIcon() {
    Begin();
    view_->DrawScene(nullptr);
    return End();
  }
  // What the player sees: the icon, then the HUD over it.
  RgbaImage DrawFrame() {
    Begin();
    view_->DrawScene(nullptr);
    hud_->Draw();
    fixture_.level->CameraRef->DrawOverlay();
    return End();
  }

  // A charge of level 1 picked up at `at`.
  ChargeUpEffect* Spawn(const ni::NiPoint3& at) {
    delete effect_;
    effect_ = static_cast<ChargeUpEffect*>(def_.Spawn(*fixture_.level, fixture_.level.get(), at, 1, "ChargeUp_eff"));
    return effect_;
  }
  // Its flight, tick by tick, until the tick that arrives is next: the last frame the icon is
  // seen in.
  ChargeUpEffect* FlyToTheEnd() {
    if (effect_ == nullptr) return nullptr;
    for (int tick = 0; effect_->x > ChargeUpEffect::kTargets[0][0] + 0.01f; ++tick) {
      if (tick > 600 || !effect_->Update()) return nullptr;
    }
    return effect_;
  }

 private:
  void Begin() {
    renderer_->SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f},
                             {0.0f, 1.0f, 1.0f, 0.0f});
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, 5);
  }
  RgbaImage End() {
    renderer_->EndFrame();
    return target_.ReadBack();
  }

  fixtures::GoldenImageTarget target_;
  bool opened_ = false;
  render::nixbox::NiXBoxRenderer* renderer_ = nullptr;
  fixtures::HudTestLevel fixture_{"Level2-1"};
  ni::NiPointer<ni::NiCamera> view_;
  std::shared_ptr<Hud> hud_;
  HudCharge* charge_ = nullptr;
  ChargeUpEffectDef def_{"ChargeUpEffect"};
  ChargeUpEffect* effect_ = nullptr;
};

// Picked up straight ahead, the icon starts at the middle of the screen, whatever its width,
// square, and flies to the first pip, which keeps its place at the left edge. Its flight ends
// where it ends on 4:3: within a hundredth of the 640-wide screen right of the pip's corner,
// the same offset (to a pixel and a half) on the wider screens, and the icon stays square.
TEST(ChargeUpGoldenImageTest, TheIconEndsAtItsPipSquareOnEveryAspect) {
  struct Offset {
    double x, y;
  };
  std::optional<Offset> onFourThree;
  for (const double aspect : {4.0 / 3.0, 16.0 / 9.0, 21.0 / 9.0}) {
    const int width = app::LogicalWidthForAspect(aspect);
    SCOPED_TRACE(width);
    ChargeUpScreen screen(width);
    ASSERT_TRUE(screen.Ready());
    const std::optional<Box> pip = Drawn(screen.DrawFirstPip());
    ASSERT_TRUE(pip.has_value());
    EXPECT_EQ(pip->x0, 87) << "the pips are left-anchored";
    EXPECT_EQ(pip->y0, 155);

    ASSERT_NE(screen.Spawn({1.5f, 0.0f, 0.0f}), nullptr);
    const std::optional<Box> start = Drawn(screen.DrawIcon());
    ASSERT_TRUE(start.has_value());
    EXPECT_NEAR(start->CentreX(), width / 2.0, 1.0);
    EXPECT_NEAR(start->CentreY(), 240.0, 1.0);
    EXPECT_NEAR(start->Width(), 256, 1) << "256 pixels square";
    EXPECT_NEAR(start->Height(), 256, 1);

    ASSERT_NE(screen.FlyToTheEnd(), nullptr);
    const std::optional<Box> icon = Drawn(screen.DrawIcon());
    ASSERT_TRUE(icon.has_value());
    ASSERT_GT(icon->Width(), 40) << "a pulse large enough to measure";
    EXPECT_LE(std::abs(icon->Width() - icon->Height()), 2) << icon->Width() << " x " << icon->Height();
    const Offset offset{icon->CentreX() - pip->x0, icon->CentreY() - pip->y0};
    EXPECT_GE(offset.x, 0.0);
    EXPECT_LE(std::hypot(offset.x, offset.y), 0.01 * 640 + 2.0) << offset.x << ", " << offset.y;
    if (!onFourThree) {
      onFourThree = offset;
    } else {
      EXPECT_LE(std::hypot(offset.x - onFourThree->x, offset.y - onFourThree->y), 1.5)
          << offset.x << ", " << offset.y << " against " << onFourThree->x << ", " << onFourThree->y << " on 4:3";
    }
  }
}

// Health taken: the icon rises over the player, turned to the camera. The player 30 ahead of
// the camera, the icon (12 over his feet) lands at the middle of the screen; the wider
// screen shows more of the world beside it, the icon as large and as square as on 4:3.
TEST(ChargeUpGoldenImageTest, TheRechargeIconKeepsItsShapeOnEveryAspect) {
  std::optional<Box> onFourThree;
  for (const double aspect : {4.0 / 3.0, 16.0 / 9.0, 21.0 / 9.0}) {
    const int width = app::LogicalWidthForAspect(aspect);
    SCOPED_TRACE(width);
    ChargeUpScreen screen(width);
    ASSERT_TRUE(screen.Ready());
    screen.Fixture().player.position = {30.0f, -12.0f, 0.0f};
    RechargeEffectDef def("RechargeEff");
    def.Textures[1] = WhiteTexture();
    auto* icon = static_cast<RechargeEffect*>(
        def.SpawnAtPlayer(*screen.Fixture().level, screen.Fixture().level.get(), "Rechargeive", 1));
    ASSERT_NE(icon, nullptr);
    icon->PostUpdate();
    const std::optional<Box> box = Drawn(screen.DrawScene(icon->Node.Get()));
    delete icon;
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->Width(), 15) << "two units 30 ahead";
    EXPECT_NEAR(box->CentreX(), width / 2.0, 1.0);
    EXPECT_NEAR(box->Width(), box->Height(), 1);
    if (!onFourThree) {
      onFourThree = box;
    } else {
      EXPECT_NEAR(box->Width(), onFourThree->Width(), 1);
      EXPECT_NEAR(box->y0, onFourThree->y0, 1);
    }
  }
}

// The arrival on 16:9 as the player sees it: the icon at the first pip, over the HUD.
TEST(ChargeUpGoldenImageTest, ArrivalAtThePipOnSixteenByNine) {
  ChargeUpScreen screen(app::LogicalWidthForAspect(16.0 / 9.0));
  ASSERT_TRUE(screen.Ready());
  ASSERT_NE(screen.Spawn({1.5f, 0.0f, 0.3f}), nullptr);
  ASSERT_NE(screen.FlyToTheEnd(), nullptr);
  kGoldens.Expect("chargeup-arrives-16x9.png", screen.DrawFrame());
}

}  // namespace
}  // namespace zov::game
