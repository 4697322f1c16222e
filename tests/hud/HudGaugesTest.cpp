/*
 * Checks the health gauge and the charge pips through messages to a rigged HUD, reading quad
 * corners, texture coordinates, colours and textures after ticks of 1/60 s. The two treat values
 * out of range differently: health is clamped to 0..1, while such a charge is ignored and the old
 * level stays.
 */
#include "hud/HudGauges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::HudRig;

TEST(HudGaugesTest, HealthClosesInAndFlashesRed) {
  HudRig rig;
  auto* health = rig.Element<HudHealth>("health");
  ASSERT_NE(health->quad, nullptr);
  rig.Ticks(1);
  EXPECT_NEAR(health->material->emissive.r, 0.7f, 1e-6f);
  EXPECT_NEAR(health->material->emissive.g, 1.0f, 1e-6f);
  EXPECT_NEAR(health->quad->positions[1].x, (77.0f + 64.0f) / 640.0f, 1e-6f);

  rig.hud->SendNumber("health", "set", 0.5f);
  EXPECT_FLOAT_EQ(health->damageTimer, 0.5f);
  rig.Ticks(1);
  // At half health the factor is cos(pi / 4) = 0.7071, so the quad reaches 64 x 0.7071 = 45.25
  // pixels instead of 64. The texture coordinates shrink by the same factor, so the picture is
  // cropped and not scaled.
  const float c = std::cos(std::numbers::pi_v<float> / 4);
  EXPECT_NEAR(health->quad->positions[1].x, (77.0f + 64.0f * c) / 640.0f, 1e-6f);
  EXPECT_NEAR(health->quad->positions[2].y, 1.0f - (88.0f + 64.0f * c) / 480.0f, 1e-6f);
  EXPECT_NEAR(health->quad->textureCoords[2].u, c, 1e-6f);
  EXPECT_NEAR(health->quad->textureCoords[2].v, c, 1e-6f);
  // Red at once, green pushed out by the flash, both back after half a second.
  EXPECT_FLOAT_EQ(health->material->emissive.r, 1.0f);
  // One tick has run: 0.5 - 0.0167 = 0.4833, whose square times 4 is 0.9344, leaving green at
  // 0.0656.
  const float flash = 0.5f - 1.0f / 60.0f;
  EXPECT_NEAR(health->material->emissive.g, 1.0f - 4.0f * flash * flash, 1e-5f);
  rig.Ticks(30);
  EXPECT_NEAR(health->material->emissive.r, 0.95f, 1e-6f);
  EXPECT_NEAR(health->material->emissive.g, 1.0f, 1e-6f);
  // Green stays full from a third of the health up, and the gauge takes no values
  // outside 0..1.
  for (const auto& [value, green] : {std::pair{0.34f, 1.0f}, {0.2f, 0.6f}, {-3.0f, 0.0f}, {7.0f, 1.0f}}) {
    rig.hud->SendNumber("health", "set", value);
    // 40 ticks outlast a half-second flash, which would otherwise lower green. What remains is 3 x
    // 0.2 = 0.6 for 0.2, while 0.34 would give 1.02 and stops at 1.
    rig.Ticks(40);
    EXPECT_NEAR(health->material->emissive.g, green, 1e-5f) << value;
  }
  EXPECT_FLOAT_EQ(health->health, 1.0f);
}

TEST(HudGaugesTest, ChargeLightsPipsBelowTheLevel) {
  HudRig rig;
  auto* charge = rig.Element<HudCharge>("charge");
  rig.hud->SendNumber("charge", "Charge", 2.7f);
  rig.Ticks(1);
  EXPECT_EQ(charge->level, 2);
  auto texturingOf = [](ni::NiScreenPolygon* pip) {
    for (const auto& p : pip->properties) {
      if (auto* t = dynamic_cast<ni::NiTexturingProperty*>(p.Get())) return t;
    }
    // The cast gives both returns the same type, which the lambda needs to deduce its own.
    return static_cast<ni::NiTexturingProperty*>(nullptr);
  };
  // 2.7 counts as level 2, which lights pips 0 and 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(texturingOf(charge->pips[i].Get()), i < 2 ? charge->on : charge->off) << i;
  for (float ignored : {5.0f, -1.0f}) {
    rig.hud->SendNumber("charge", "charge", ignored);
    EXPECT_EQ(charge->level, 2);
  }
  rig.hud->ShowElement("charge", false);
  for (const auto& pip : charge->pips) EXPECT_FALSE(test::InCamera(rig.Overlay(), pip.Get()));
  rig.hud->ShowElement("charge", true);
  for (const auto& pip : charge->pips) EXPECT_TRUE(test::InCamera(rig.Overlay(), pip.Get()));
}

}  // namespace
}  // namespace zov::game
