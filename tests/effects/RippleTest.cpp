/*
 * Runs ripples from spawn to deletion and checks their height, opacity and length of life. The
 * fixture's definition gets a texture because a spawn without one returns null. Run alternates a
 * tick with a frame and reports the tick that deleted the ripple, so bad sizes or rates show up as
 * a wrong count instead of a hang.
 */
#include "effects/Ripple.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "scene/NiSourceTexture.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

struct RippleLevel : EffectsTestLevel {
  RippleLevel() {
    def = CreateRippleDef(level, "Character_Ripple", "missing.tga", 0.5f);
    def->Texture = ni::NiNew<ni::NiSourceTexture>();
  }
  // Start and final sizes are each passed twice. The FLT_MAX default selects the definition's own
  // height.
  Ripple* Spawn(float peak, float start, float final, float height = FLT_MAX) {
    return static_cast<Ripple*>(
        def->SpawnRipple(level, &level, {1, 2, 3}, ni::NiMatrix3::Identity(), peak, start, start, final, final, height));
  }
  // Ticks with a frame after each; the number of ticks until it is deleted.
  static int Run(Ripple* ripple, float* highest = nullptr) {
    GameObject* object = ripple;
    for (int tick = 1; tick < 10000; ++tick) {
      // Once Tick returns false the ripple is deleted, so neither it nor its material may be read
      // after this.
      if (!Tick(object)) return tick;
      ripple->PostUpdate();
      if (highest != nullptr) *highest = std::max(*highest, ripple->Material->alpha);
    }
    // Reached after 9999 ticks: the ripple never ended.
    return -1;
  }
  RippleDef* def = nullptr;
};

TEST(RippleTest, GrowsOverItsRateFadesAndIsDeletedWhenFull) {
  RippleLevel level;
  EXPECT_EQ(level.library.Find("Character_Ripple"), level.def);
  float highest = 0.0f;
  Ripple* ripple = level.Spawn(3.0f, 3.0f, 10.0f);
  EXPECT_EQ(ripple->Peak, 1.0f) << "a peak above 1 is held at 1";
  EXPECT_EQ(ripple->Node->local.translation, (ni::NiPoint3{1, 2.5f, 3})) << "the definition's height";
  const int ticks = RippleLevel::Run(ripple, &highest);
  EXPECT_NEAR(ticks * TickLength, 1.0f / 0.3f, 0.05f);
  EXPECT_EQ(highest, 1.0f);

  EXPECT_EQ(RippleLevel::Run(level.Spawn(1.0f, 4.0f, 4.0f)), 1) << "already full";
  // An explicit height replaces the definition's 0.5: 2 + 2 = 4.
  EXPECT_EQ(level.Spawn(1.0f, 3.0f, 10.0f, 2.0f)->Node->local.translation.y, 4.0f);
  level.def->Texture = nullptr;
  EXPECT_EQ(level.Spawn(1.0f, 3.0f, 10.0f), nullptr);
}

TEST(RippleTest, NonFiniteRateOrSizesEndOnTheFirstTick) {
  RippleLevel level;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float final : {nan, inf}) EXPECT_EQ(RippleLevel::Run(level.Spawn(1.0f, 3.0f, final)), 1) << final;
  level.def->Rate = nan;
  EXPECT_EQ(RippleLevel::Run(level.Spawn(1.0f, 3.0f, 10.0f)), 1);
  // The definition is shared, so each change to Rate applies to the spawns after it.
  level.def->Rate = 0.0f;
  EXPECT_EQ(RippleLevel::Run(level.Spawn(1.0f, 3.0f, 10.0f)), 1);
}

}  // namespace
}  // namespace zov::game
