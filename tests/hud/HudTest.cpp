/*
 * Builds a Hud on a small test level and checks the element set picked by level name, the shared
 * level timer, the lookup of elements by name, the texture cache and the placement of screen
 * quads. Some tests go through HudRig, whose constructor loads the test font, creates the Hud and
 * calls CreateElements. The others put a Hud on a bare HudTestLevel and so start without the rig's
 * elements. The fixture also supplies the file reader and keeps a list of paths read, which is how
 * the cache is judged.
 */
#include "hud/Hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hud/HudElement.h"
#include "tests/hud/HudTestSupport.h"
#include "world/HudTimer.h"

namespace zov::game {
namespace {

using test::HudRig;

std::vector<std::string> ElementNames(const Hud& hud) {
  std::vector<std::string> names;
  for (const HudElement* element : hud.elements) names.emplace_back(element->name);
  return names;
}

TEST(HudTest, ElementSetsByLevelName) {
  struct Case {
    const char* level;
    std::vector<std::string> elements;  // newest first
  };
  const std::vector<std::string> popups = {"1up", "chargetext", "checkpoint", "info"};
  // Expected names run from newest to oldest, so the shared pop-ups, which are created first, go
  // at the end of each list.
  auto with = [&](std::vector<std::string> own) {
    own.insert(own.end(), popups.begin(), popups.end());
    return own;
  };
  // "level1-3" is spelled with a small l and must still get its own set, the one with weapons
  // instead of charge.
  const Case cases[] = {
      {"Level4-1", with({"collectable_cnt", "timer", "Quibbet_cnt", "head"})},
      {"level1-3", with({"collectable_cnt", "lives", "timer", "Quibbet_cnt", "items", "weapons", "health", "head"})},
      {"Level5-3", with({"lives", "timer", "Quibbet_cnt", "items", "weapons", "health", "head"})},
      {"Level5-1", with({"lives", "timer", "Quibbet_cnt", "items", "charge", "health", "head"})},
      {"Level1-6", with({"collectable_cnt", "lives", "Quibbet_cnt", "cw_hud", "head"})},
      {"Level2-1", with({"collectable_cnt", "lives", "timer", "Quibbet_cnt", "items", "charge", "health", "head"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    HudRig rig(c.level);
    EXPECT_EQ(ElementNames(*rig.hud), c.elements);
    for (const HudElement* element : rig.hud->elements) EXPECT_TRUE(element->visible) << element->name;
  }
}

TEST(HudTest, TheLevelTimerIsSharedAndKept) {
  HudRig countdown("Level4-1");
  ASSERT_NE(countdown.fixture.level->TimerRef, nullptr);
  EXPECT_TRUE(countdown.fixture.level->TimerRef->CountsDown);
  EXPECT_FLOAT_EQ(countdown.fixture.level->TimerRef->Time, 120.0f);
  // Sixty updates make up one second, so 120 falls to 119. The tolerance absorbs the rounding of
  // sixty small float steps.
  countdown.hud->SendNumber("timer", "play", 0.0f);
  countdown.Ticks(60);
  EXPECT_NEAR(countdown.fixture.level->TimerRef->Time, 119.0f, 1e-3f);
  // A level that already has a timer keeps it, countdown flag included.
  fixtures::HudTestLevel fixture("Level2-1");
  // The timer counts down while the call below passes false, so a replaced timer or an overwritten
  // flag would both show.
  auto timer = std::make_shared<HudTimer>(true);
  fixture.level->TimerRef = timer;
  Hud hud(fixture.level.get(), fixture.Reader());
  hud.AddTimerElement(false);
  EXPECT_EQ(fixture.level->TimerRef, timer);
  EXPECT_TRUE(timer->CountsDown);
}

TEST(HudTest, MessagesFindElementsByFifteenCharacters) {
  HudRig rig("Level4-1");
  // "collectable_cnt" is exactly 15 characters: a longer name with it as prefix matches.
  EXPECT_EQ(rig.hud->FindElement("collectable_cnt_and_more"), rig.hud->FindElement("collectable_cnt"));
  // One character short of the 15 is no match, so the shared prefix alone is not enough.
  EXPECT_EQ(rig.hud->FindElement("collectable_cn"), nullptr);
  EXPECT_EQ(rig.hud->FindElement(nullptr), nullptr);
  // Level4-1 has no health or weapons: messages to them are dropped.
  rig.hud->SendNumber("health", "set", 0.5f);
  rig.hud->SendString("weapons", "select", "Pistol");
  // A null value, a null element name and a null message name are sent in turn. Nothing is checked
  // after each one: the calls only have to return.
  rig.hud->SendString("info", "add", nullptr);
  rig.hud->SendString(nullptr, "add", "HINT");
  rig.hud->SendNumber("timer", nullptr, 1.0f);
  // The result counts the elements: four of Level4-1's own plus the four pop-ups make 8.
  EXPECT_EQ(rig.hud->ShowAll(false), 8);
  for (const HudElement* element : rig.hud->elements) EXPECT_FALSE(element->visible);
  rig.hud->ShowElement("timer", true);
  EXPECT_TRUE(rig.hud->FindElement("timer")->visible);
}

TEST(HudTest, TexturesAreReadOnceAndFailuresAgain) {
  fixtures::HudTestLevel fixture;
  Hud hud(fixture.level.get(), fixture.Reader());
  auto readsOf = [&](const std::string& path) { return std::count(fixture.reads.begin(), fixture.reads.end(), path); };
  ni::NiSourceTexture* first = hud.LoadTexture("HUD\\rocket.nif");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(hud.LoadTexture("HUD\\rocket.nif"), first);
  EXPECT_EQ(readsOf("HUD\\rocket.nif"), 1);
  EXPECT_EQ(hud.LoadTexture("hud\\ROCKET.nif"), nullptr);  // the cache is exact; the file is missing
  EXPECT_EQ(hud.LoadTexture("HUD\\missing.nif"), nullptr);
  EXPECT_EQ(hud.LoadTexture("HUD\\missing.nif"), nullptr);
  // Two failed loads cost two reads, whereas the two successful loads above cost one, so a failure
  // is not remembered.
  EXPECT_EQ(readsOf("HUD\\missing.nif"), 2);
  // A damaged file is a failure too, never a crash.
  fixture.files["HUD\\bad.nif"] = {'N', 'e', 't', 0};
  EXPECT_EQ(hud.LoadTexture("HUD\\bad.nif"), nullptr);
  EXPECT_EQ(hud.LoadTexture(nullptr), nullptr);
}

TEST(HudTest, ScreenQuadPlacement) {
  fixtures::HudTestLevel fixture;
  Hud hud(fixture.level.get(), fixture.Reader());
  auto quad = hud.AddScreenQuad(nullptr, 640, 480, 0, 0, {0.5f, 0.5f, 0.5f}, true, nullptr, nullptr, 1);
  ASSERT_NE(quad, nullptr);
  // Positions are fractions of the 640 by 480 screen with y pointing up, starting at the bottom
  // left corner, so a full-screen quad is the unit square.
  EXPECT_EQ(quad->positions,
            (std::vector<ni::NiPoint3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(quad->textureCoords, (std::vector<ni::NiTexCoord>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(quad->anchor, 1);
  EXPECT_TRUE(test::InCamera(hud.DefaultCamera(), quad.Get()));
  auto small = hud.AddScreenQuad(nullptr, 64, 32, 320, 240, {1, 1, 1}, false, nullptr, nullptr, 3);
  EXPECT_FLOAT_EQ(small->positions[0].x, 0.5f);
  // The quad's top is at pixel 240, half the height, and its bottom lies 32 pixels lower: 0.5 -
  // 32/480. The right edge is (320 + 64)/640 = 0.6.
  EXPECT_FLOAT_EQ(small->positions[0].y, 0.5f - 32.0f / 480.0f);
  EXPECT_FLOAT_EQ(small->positions[2].x, 0.6f);
  // Without a level camera there is nowhere to hang a quad.
  fixture.level->CameraRef.reset();
  EXPECT_EQ(hud.AddScreenQuad(nullptr, 1, 1, 0, 0, {1, 1, 1}, true, nullptr, nullptr, 1), nullptr);
}

}  // namespace
}  // namespace zov::game
