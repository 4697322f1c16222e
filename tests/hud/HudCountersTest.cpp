/*
 * Runs the counter, lives and timer elements on a rigged HUD: a test changes the fixture's player
 * or level or sends a message, lets the HUD tick or draw, and then reads the element's value, text
 * and icon. Where the exact text matters, the expected string is laid out again with the element's
 * own glyphs and text settings and compared by its vertex data. The counters and lives are
 * advanced with Ticks, whereas the timer tests call Draw.
 */
#include "hud/HudCounters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "tests/hud/HudTestSupport.h"
#include "world/HudTimer.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::HudRig;

// The number of quads of the newest string of a text object (the glyphs of its text).
int Glyphs(const TextObject& text) {
  // -1 keeps "no string at all" apart from a string without glyphs. Each glyph is a quad of two
  // triangles.
  if (text.strings.empty()) return -1;
  const auto* data = static_cast<const ni::NiTriShapeData*>(text.strings.front().shape->data.Get());
  return data->triangleCount / 2;
}

TEST(HudCountersTest, QuibbetTextKeepsItsWidth) {
  HudRig rig;
  auto* counter = rig.Element<HudCounter>("Quibbet_cnt");
  rig.Ticks(1);
  EXPECT_EQ(counter->shown, 3);
  // "  3/7  ": two spaces, 3, a slash, 7 and two spaces.
  TextLayout layout;
  // The position is in fractions of the screen: 0.1375 x 640 = 88 and 0.1333333 x 480 = 64.
  ASSERT_TRUE(TextObject::LayoutText(counter->textObject->glyphs, *counter->textObject, u"  3/7  ", 0.1375f,
                                     0.1333333f, 0.0f, layout, false));
  EXPECT_EQ(Glyphs(*counter->textObject), layout.vertexCount / 4);
  const auto* data = static_cast<const ni::NiTriShapeData*>(counter->textObject->strings.front().shape->data.Get());
  EXPECT_EQ(data->vertices, std::vector<ni::NiPoint3>(layout.positions.begin(), layout.positions.begin() + data->vertexCount));
  ASSERT_NE(counter->icon, nullptr);  // quibbet.tga
  EXPECT_TRUE(counter->pulseActive);
  // Fill by total: two spaces to 9, one to 99, none from 100.
  char text[32];
  // Each result is seven characters long: 3 for the padded count, 1 for the slash, then 1 + 2, 2 +
  // 1 or 3 + 0 for total and fill.
  for (const auto& [total, expected] : {std::pair{7u, "  3/7  "}, {42u, "  3/42 "}, {420u, "  3/420"}}) {
    const char* fill = total <= 9 ? "  " : (total <= 99 ? " " : "");
    std::snprintf(text, sizeof text, "% 3d/%u%s", 3, total, fill);
    EXPECT_STREQ(text, expected);
  }
}

TEST(HudCountersTest, CollectableIconComesWithThePlayersType) {
  HudRig rig;
  auto* counter = rig.Element<HudCounter>("collectable_cnt");
  rig.fixture.player.characterType = 3;  // "KrossoRuby" is not in the library
  rig.Ticks(2);
  EXPECT_EQ(counter->icon, nullptr);
  // Changing the type is enough: the next tick finds its icon, so an earlier miss must not be kept
  // as final.
  rig.fixture.player.characterType = 2;
  rig.Ticks(1);
  ASSERT_NE(counter->icon, nullptr);
  EXPECT_EQ(counter->icon->anchor, 2);
  rig.hud->ShowElement("collectable_cnt", false);
  EXPECT_EQ(test::AlphaOf(counter->icon.Get()), 0.0f);
  EXPECT_EQ(counter->textObject->stringCount, 0);
  rig.hud->ShowElement("collectable_cnt", true);
  EXPECT_EQ(test::AlphaOf(counter->icon.Get()), 1.0f);
  EXPECT_EQ(counter->textObject->stringCount, 1);
}

TEST(HudCountersTest, LivesPulseOnlyAboveZero) {
  HudRig rig;
  auto* lives = rig.Element<HudLives>("lives");
  rig.Ticks(1);
  ASSERT_NE(lives->glow, nullptr);
  ASSERT_NE(lives->glow->quads[0], nullptr);
  EXPECT_NEAR(lives->glow->quads[0]->positions[3].x, 116.0f / 640.0f, 1e-6f);
  EXPECT_NEAR(lives->glow->quads[0]->positions[3].y, 1.0f - 170.0f / 480.0f, 1e-5f);
  EXPECT_EQ(lives->shown, 5);
  EXPECT_TRUE(lives->pulseActive);
  // 200 ticks outlast the pulse, so the positions copied next are the icon's resting ones and can
  // be compared exactly.
  rig.Ticks(200);
  EXPECT_FALSE(lives->pulseActive);
  const auto before = lives->icon->positions;
  rig.fixture.level->Lives = 0;
  rig.Ticks(1);
  EXPECT_EQ(lives->shown, 0);
  EXPECT_EQ(Glyphs(*lives->textObject), 1);
  EXPECT_EQ(lives->icon->positions, before);  // no pulse at 0
  rig.fixture.level->Lives = -1;
  rig.Ticks(1);
  EXPECT_EQ(lives->textObject->stringCount, 0);  // nothing below 0
  rig.hud->ShowElement("lives", false);
  EXPECT_FALSE(test::InCamera(rig.Overlay(), lives->glow->quads[0].Get()));
  rig.hud->ShowElement("lives", true);
  EXPECT_TRUE(test::InCamera(rig.Overlay(), lives->glow->quads[0].Get()));
}

TEST(HudCountersTest, TimerShowsMinutesAndSeconds) {
  HudRig rig("Level4-1");
  auto* timer = rig.Element<HudTimerElement>("timer");
  // The fraction is dropped: 125 s is 2 x 60 + 5, shown as 2:05.
  rig.hud->SendNumber("timer", "set", 125.9f);
  rig.hud->Draw();
  EXPECT_EQ(timer->textObject->stringCount, 0);  // not running
  rig.hud->SendNumber("timer", "play", 0.0f);
  rig.hud->Draw();
  TextLayout layout;
  ASSERT_TRUE(TextObject::LayoutText(timer->textObject->glyphs, *timer->textObject, u"2:05", 0.5f, 0.23f, 0.0f,
                                     layout, false));
  const auto* data = static_cast<const ni::NiTriShapeData*>(timer->textObject->strings.front().shape->data.Get());
  // Four glyphs of 4 vertices each. The next check takes 16 coordinates, so another count must end
  // the test here; texture coordinates tell which glyphs are shown, wherever they stand.
  ASSERT_EQ(data->vertexCount, 16);
  EXPECT_EQ(data->textureCoords, std::vector<ni::NiTexCoord>(layout.textureCoords.begin(), layout.textureCoords.begin() + 16));
  // Huge and NaN times still give a text.
  for (float odd : {3e9f, -3e9f}) {
    rig.hud->SendNumber("timer", "set", odd);
    rig.hud->Draw();
    EXPECT_EQ(timer->textObject->stringCount, 1);
  }
  rig.fixture.level->TimerRef->Time = std::numeric_limits<float>::quiet_NaN();  // a script may set any float
  rig.hud->Draw();
  EXPECT_EQ(timer->textObject->stringCount, 1);
  // Without a countdown the element has no bar.
  HudRig plain;
  auto* plainTimer = plain.Element<HudTimerElement>("timer");
  EXPECT_EQ(plainTimer->fill, nullptr);
}

TEST(HudCountersTest, SwampProgressFollowsThePlayerAlongTheChain) {
  HudRig rig("Level4-1");
  auto* timer = rig.Element<HudTimerElement>("timer");
  ASSERT_NE(timer->fill, nullptr);
  rig.hud->SendNumber("timer", "play", 0.0f);
  rig.hud->Draw();
  // Section 3 of 15 plus half a section, as node 2 of 0..4 is 2 / 4 of the way: 0.2 + 0.0333 =
  // 0.2333. The fill is then 0.4 x 0.2333 = 0.0933 wide, and u ends at the same share, so the
  // texture is cut and not squeezed.
  const float progress = 3.0f / 15.0f + 0.5f / 15.0f;  // Swamp1C, node 2 of 0..4
  EXPECT_NEAR(timer->fill->positions[1].x, timer->fill->positions[0].x + 0.4f * progress, 1e-6f);
  EXPECT_NEAR(timer->fill->textureCoords[2].u, progress, 1e-6f);
  // 15 sections make 14 the last index; a name outside the chain gives -1.
  EXPECT_EQ(HudTimerElement::SwampSectionIndex("SWAMP2H"), 14);
  EXPECT_EQ(HudTimerElement::SwampSectionIndex("Swamp1F"), -1);

  // A chain that loops without an end: the walk stops and the bar stays.
  AiNet* net = rig.fixture.level->FindAiNet("Swamp1C");
  for (AiNetNode& node : net->Nodes) {
    node.LinkCount = 2;
    // Node i links to i + 1 and to i + 4, which is one back modulo 5: node 0 gets 1 and 4. With
    // two links on every node none is an end, so a walk without a limit would never return.
    node.Links[0].Link = static_cast<std::int32_t>((&node - net->Nodes.data() + 1) % 5);
    node.Links[1].Link = static_cast<std::int32_t>((&node - net->Nodes.data() + 4) % 5);
  }
  rig.fixture.player.position = {40.0f, 0.0f, 0.0f};
  rig.hud->Draw();
  EXPECT_NEAR(timer->fill->textureCoords[2].u, progress, 1e-6f);
  // An unloaded stage leaves it too.
  rig.fixture.level->CurrentStage->HeldStream.reset();
  rig.hud->Draw();
  EXPECT_NEAR(timer->fill->textureCoords[2].u, progress, 1e-6f);
}

}  // namespace
}  // namespace zov::game
