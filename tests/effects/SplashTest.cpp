#include "effects/Splash.h"

#include <gtest/gtest.h>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"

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

}  // namespace
}  // namespace zov::game
