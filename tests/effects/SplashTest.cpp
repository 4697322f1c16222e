#include "effects/Splash.h"

#include <gtest/gtest.h>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "scene/NiCamera.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

TEST(SplashTest, ShowsItsSceneUntilTheDurationAndCannotBeHeld) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Shoot_Splash"), 0);  // speed 1, 0.2 s
  auto* def = level.Find<SplashDef>("Shoot_Splash");
  EXPECT_FALSE(def->IsKind(0));
  GameObject* object = def->Spawn(level.level, &level.level, {1, 0, 0}, ni::NiMatrix3::Identity(), nullptr);
  auto* splash = static_cast<Splash*>(object);
  ASSERT_TRUE(splash->EffectScene);
  EXPECT_EQ(splash->EffectScene->local.translation, ni::NiPoint3{});
  EXPECT_EQ(splash->Node->world.translation, (ni::NiPoint3{1, 0, 0}));
  int ticks = 0;
  while (EffectsTestLevel::Tick(object)) {
    splash->PostUpdate();
    ASSERT_LT(++ticks, 100);
  }
  float age = 0.0f;
  int ending = 0;
  while (age <= 0.2f) {
    age += TickLength;
    ++ending;
  }
  EXPECT_EQ(ticks + 1, ending);
  EXPECT_GE(ending, 12);
  EXPECT_LE(ending, 13);
}

// A camera-facing splash turns its +z back to the camera, x and y along the camera's right
// and up: a rotation, as the camera-facing impact's.
TEST(SplashTest, FacesTheCameraByARotation) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Shoot_Splash"), 0);
  level.level.SceneCamera = ni::NiNew<ni::NiCamera>();
  ni::NiMatrix3 view;
  ni::NiMatrix3::FromAxisAngle(view, 0.7f, 0.0f, 1.0f, 0.0f);
  level.level.SceneCamera->local.rotation = view;
  level.level.SceneCamera->UpdateDownward(0.0f, false);
  GameObject* object = level.Find<SplashDef>("Shoot_Splash")
                           ->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), nullptr);
  auto* splash = static_cast<Splash*>(object);
  splash->CameraFacing = 1;  // no spawn of the game sets it; its facing is checked all the same
  splash->PostUpdate();
  const ni::NiMatrix3& r = splash->Node->local.rotation;
  EXPECT_EQ(r.GetColumn(0), view.GetColumn(2));
  EXPECT_EQ(r.GetColumn(1), view.GetColumn(1));
  EXPECT_EQ(r.GetColumn(2), -view.GetColumn(0));
  delete object;
}

}  // namespace
}  // namespace zov::game
