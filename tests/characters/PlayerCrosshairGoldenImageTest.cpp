// Vek's crosshair and zoom bracket on the synthetic level, drawn through the renderer on the
// Direct3D 11 device and compared with a stored image. A changed image fails and is written
// next to the build; `--update-goldens` rewrites the stored image and its manifest instead.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/Weapon.h"
#include "gamedata/XbeImage.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

// The executable's animation names and the renderer's tables in one default.xbe; the
// shadow's test of this program may have loaded the same image already.
void LoadCrosshairXbe() {
  static const bool loaded = [] {
    fixtures::XbeBuilder xbe;
    xbe.PlaceAnimationNames();
    std::string error;
    return platform::LoadXbeImage(fixtures::RenderTables::Typical().PlaceInto(xbe).Build(), &error) ||
           !platform::GetXbeImage().bytes.empty();
  }();
  ASSERT_TRUE(loaded);
}

TEST(PlayerCrosshairGoldenImageTest, TheShotgunsCrosshairAndTheClosingBracketOnTheTarget) {
  LoadCrosshairXbe();
  // Opened first, so that the level with the textures it made goes before the renderer.
  fixtures::GoldenImageTarget target;
  std::string error;
  ASSERT_TRUE(target.Open(160, 120, error)) << error;
  fixtures::TestLevelOptions options;
  options.crosshair = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  LevelLoadOptions load;
  load.readFile = files.MakeReader();
  LoadedLevel loaded;
  const bool ok = LoadLevel("TestLv", load, loaded);
  ASSERT_TRUE(ok) << loaded.error;
  LevelData& level = *loaded.level;
  Player* vek = level.Player;
  ASSERT_NE(vek, nullptr);
  level.Renderer = &target.Renderer();
  {
    // The shotgun's crosshair ("crosshairG.tga"), red on a target 10 units ahead, and the
    // zoom bracket 0.6 of the way into its closing (one tick after 0.55).
    WeaponDef def("Shotgun");
    def.WeaponKind = Weapon::kShotgun;
    auto* shotgun = new Weapon(&level, &def);
    shotgun->kind = Weapon::kShotgun;
    shotgun->SetOwner(&vek->inventory);
    vek->EquipWeapon(shotgun);
    ASSERT_EQ(vek->currentWeapon, shotgun);
    const ni::NiPoint3 eye = vek->GetTargetPoint();
    vek->lockedOn = 1;
    vek->aimOnTarget = 1;
    vek->aimPoint = eye + ni::NiPoint3{10.0f, 0.0f, 0.0f};
    vek->zoomTime = 0.55f;
    vek->UpdateCrosshair();
    ASSERT_TRUE(vek->targetingNode);
    EXPECT_EQ(vek->crosshairKind, Weapon::kShotgun);

    // The view: from the eye along +x, wide enough for the bracket's corners.
    auto view = ni::NiNew<ni::NiCamera>();
    view->SetFrustum({-1.2f, 1.2f, 0.9f, -0.9f, 1.0f, 100.0f});
    view->local.translation = eye;
    view->UpdateDownward(0.0f, true);
    ASSERT_TRUE(LookAt(*view, vek->aimPoint, {0.0f, 1.0f, 0.0f}));
    view->UpdateDownward(0.0f, true);
    view->viewport = {0.0f, 1.0f, 1.0f, 0.0f};
    view->renderer = &target.Renderer();
    target.Renderer().SetBackgroundColor({0.1f, 0.1f, 0.1f});
    target.Renderer().ClearBuffer(nullptr, 5);
    view->DrawScene(vek->targetingNode.Get());
    const fixtures::GoldenImageSet goldens(ZOV_CHARACTERS_GOLDEN_DIR, ZOV_CHARACTERS_GOLDEN_ACTUAL_DIR,
                                           fixtures::GoldenImageSet::Manifest::kNameSizeSha1, 2);
    goldens.Expect("crosshair-locked-shotgun.png", target);

    vek->EquipWeapon(nullptr);
    delete shotgun;
  }
}

}  // namespace
}  // namespace zov::game
