#include "effects/ProjectileDef.h"

#include <gtest/gtest.h>

#include <bit>

#include "EffectsTestLevel.h"
#include "effects/EmitterDef.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

TEST(ProjectileDefTest, ConfigureReadsTheNineWordRecord) {
  EffectsTestLevel level;
  ProjectileDef def("Rocket");
  // Whoever makes it: no tumble, no scorch mark.
  EXPECT_EQ(def.SweepRadius, -1.0f);
  EXPECT_EQ(def.ScorchKind, 1);
  const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  const std::uint32_t record[9] = {f(40), 0x101, f(0.5f), f(3), f(9.8f), f(10), f(100), f(50), f(25)};
  ni::NiAVObject* scene = level.level.FindEffectNode("Lava_ball");
  def.Configure(scene, record);
  EXPECT_EQ(def.Scene.Get(), scene);
  EXPECT_EQ(def.Speed, 40.0f);
  EXPECT_EQ(def.ExplodeOnContact, 1);  // the low byte only
  EXPECT_EQ(def.Restitution, 0.5f);
  EXPECT_EQ(def.Lifetime, 3.0f);
  EXPECT_EQ(def.Gravity, 9.8f);
  // The rings at 0.3, 0.6 and 1 of the blast radius, products of the floats in double.
  EXPECT_EQ(def.Radius1, static_cast<float>(10.0 * static_cast<double>(0.3f)));
  EXPECT_EQ(def.Radius2, static_cast<float>(10.0 * static_cast<double>(0.6f)));
  EXPECT_EQ(def.Radius3, 10.0f);
  EXPECT_EQ(def.Damage1, 100.0f);
  EXPECT_EQ(def.Damage3, 25.0f);
  EXPECT_TRUE(def.IsKind(DefKind::Projectile));
}

TEST(ProjectileDefTest, LaserDefaultsAndItsSparkDefinition) {
  EffectsTestLevel level;
  LaserDef laser("beam");
  EXPECT_EQ(laser.SweepRadius, -1.0f);
  EXPECT_EQ(laser.ScorchKind, 1);
  EXPECT_EQ(laser.BeamLength, 8.0f);
  laser.SetUpDefaults(&level.level, level.library.Defs);
  EXPECT_EQ(laser.ScorchKind, 0);
  EXPECT_EQ(laser.Lifetime, 100000.0f);
  EXPECT_EQ(laser.Radius2, 60.000004f);
  ASSERT_EQ(level.library.Defs.size(), 1u);
  auto* spark = dynamic_cast<SpriteEmitterDef*>(level.library.Defs[0].get());
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(laser.SparkEmitter, spark);
  EXPECT_EQ(spark->Name, "Something");
  EXPECT_EQ(spark->Live.amount, 4);
  EXPECT_EQ(spark->LiveSprite.twinkle, 1);
  EXPECT_EQ(spark->PresetSprite.additive, 1);
  laser.SetTextures(nullptr, level.level.FindTexture("spark.tga"));
  EXPECT_FALSE(laser.GlowTexture);
  ASSERT_TRUE(laser.BeamTexture);
  EXPECT_EQ(laser.BeamTexture->maps[0].texture.Get(), level.level.FindTexture("spark.tga"));
}

}  // namespace
}  // namespace zov::game
