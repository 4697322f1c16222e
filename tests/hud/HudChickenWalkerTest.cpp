/*
 * Sends messages to the "cw_hud" element of a Level1-6 HUD and checks the geometry, colours and
 * alpha that result. Bar values show as soon as the message is sent, while the rocket icon, the
 * count and the indicators are read after rig.Ticks has let the HUD update. The rocket number
 * lives in the fixture's walker, which must be attached to the player before rocket messages have
 * an effect.
 */
#include "hud/HudChickenWalker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::AlphaOf;
using test::HudRig;

TEST(HudChickenWalkerTest, BarsFollowTheirFill) {
  HudRig rig("Level1-6");
  auto* walker = rig.Element<HudChickenWalker>("cw_hud");
  ASSERT_NE(walker, nullptr);
  HudWalkerBar& health = *walker->bars[0];
  // Full at construction: the top vertex where it was built.
  EXPECT_NEAR(health.fill->positions[2].y, 0.7137334f, 1e-4f);
  EXPECT_EQ(walker->bars[1]->material->emissive, (ni::NiColor{0, 1, 1}));
  struct Case {
    float value;
    ni::NiColor color;
  };
  for (const Case& c : {Case{0.6f, {0.8f, 1.0f, 0.0f}}, Case{0.25f, {1.0f, 0.5f, 0.0f}}, Case{0.9f, {0, 1, 0}}}) {
    rig.hud->SendNumber("cw_hud", "health", c.value);
    // e is the fill's top edge in pixels down a 480-line screen, hence the flip in 1 - e / 480.
    // For 0.6 the tangent is about 0.1759, e is 228.54 and y is 0.5239. At 1.0 e is about 137.408,
    // which gives the 0.7137 seen at construction and a texture v of 0.
    const float e = 269.0f - 230.0f * std::tan(0.8639004f * c.value - 0.3442187f);
    EXPECT_NEAR(health.fill->positions[2].y, 1.0f - e / 480.0f, 1e-6f) << c.value;
    EXPECT_NEAR(health.fill->textureCoords[2].v, (e - 137.40796f) / 256.0f, 1e-6f);
    EXPECT_NEAR(health.material->emissive.r, c.color.r, 1e-6f) << c.value;
    EXPECT_NEAR(health.material->emissive.g, c.color.g, 1e-6f) << c.value;
  }
  rig.hud->SendNumber("cw_hud", "ammo", -4.0f);  // empty: down to the first vertex
  EXPECT_NEAR(walker->bars[1]->fill->positions[2].y, walker->bars[1]->fill->positions[1].y, 2e-3f);
  // Unlike the health bar, this one keeps its cyan when its value changes, even when empty.
  EXPECT_EQ(walker->bars[1]->material->emissive, (ni::NiColor{0, 1, 1}));
}

TEST(HudChickenWalkerTest, RocketsStayWithinZeroToNinetyNine) {
  HudRig rig("Level1-6");
  auto* walker = rig.Element<HudChickenWalker>("cw_hud");
  int& rockets = rig.fixture.walker.rockets;
  rig.hud->SendNumber("cw_hud", "set_rockets", 3.0f);  // no walker ridden yet: nothing
  EXPECT_EQ(rockets, 5);                                // a walker starts with five
  rig.fixture.player.walker = &rig.fixture.walker;
  struct Case {
    const char* key;
    int before;
    float value;
    int after;
  };
  // Fractions are dropped and the result is held to 0..99: 98 + 7.9 gives 99, 10 + 2.5 gives 12.
  // 3e9 does not fit a 32-bit int, so the limit has to apply before the conversion.
  for (const Case& c : {Case{"add_rockets", 3, -5.0f, 0}, Case{"set_rockets", 0, 150.0f, 99},
                        Case{"set_rockets", 5, -2.0f, 0}, Case{"add_rockets", 98, 7.9f, 99},
                        Case{"add_rockets", 10, 2.5f, 12}, Case{"add_rockets", 10, 3e9f, 99}}) {
    rockets = c.before;
    rig.hud->SendNumber("cw_hud", c.key, c.value);
    EXPECT_EQ(rockets, c.after) << c.key << ' ' << c.value;
  }
  // The icon and the count follow the walker's rockets, the last one included.
  for (const int left : {4, 1, 0}) {
    rockets = left;
    rig.Ticks(1);
    ASSERT_NE(walker->rocketIcon, nullptr);
    EXPECT_EQ(AlphaOf(walker->rocketIcon.Get()), left != 0 ? 1.0f : 0.0f) << left;
    EXPECT_EQ(walker->textObject->stringCount, left != 0 ? 1 : 0) << left;
  }
  // Hiding and showing brings the bars back, the count only with its next change.
  rockets = 6;
  rig.Ticks(1);
  rig.hud->ShowElement("cw_hud", false);
  EXPECT_EQ(AlphaOf(walker->bars[0]->fill.Get()), 0.0f);
  rig.hud->ShowElement("cw_hud", true);
  EXPECT_EQ(AlphaOf(walker->bars[0]->background.Get()), 1.0f);
  rig.Ticks(1);
  EXPECT_EQ(walker->textObject->stringCount, 0);
  rockets = 7;
  rig.Ticks(1);
  EXPECT_EQ(walker->textObject->stringCount, 1);
}

TEST(HudChickenWalkerTest, IndicatorsFlashOnTheirSide) {
  HudRig rig("Level1-6");
  auto* walker = rig.Element<HudChickenWalker>("cw_hud");
  rig.hud->SendNumber("cw_hud", "show_indicator", 0.0f);  // left
  rig.Ticks(1);
  EXPECT_NEAR(AlphaOf(walker->indicators[2].polygon.Get()), 0.8f, 1e-6f);
  EXPECT_EQ(AlphaOf(walker->indicators[0].polygon.Get()), 0.0f);
  rig.hud->SendNumber("cw_hud", "show_indicator", 7.0f);  // all four
  // The first tick shows 0.8 and the next 30 of 60 fade it to 0.4. Indicator 2 was already
  // flashing and must match the others, so a new message has to restart its flash.
  rig.Ticks(31);
  for (const HudIndicator& indicator : walker->indicators) {
    EXPECT_NEAR(AlphaOf(indicator.polygon.Get()), 0.8f * (1.0f - 30.0f / 60.0f), 1e-4f);
  }
  EXPECT_EQ(walker->indicators[3].polygon->anchor, 2);
}

}  // namespace
}  // namespace zov::game
