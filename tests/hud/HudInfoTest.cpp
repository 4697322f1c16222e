#include "hud/HudInfo.h"

#include <gtest/gtest.h>

#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::HudRig;

std::vector<std::string> Keys(const HudInfo& info) {
  std::vector<std::string> keys;
  for (const auto& hint : info.hints) keys.push_back(hint->textKey);
  return keys;
}

// The top edge of the lowest line of the hint's string.
float LowestLine(const HudInfo& info, const HudHint& hint) {
  const ni::NiTriShapeData* data = test::StringData(*info.textObject, hint.stringId);
  return data->vertices[static_cast<std::size_t>(data->vertexCount) - 4].y;
}

TEST(HudInfoTest, ThreeHintsAtMostTheNewestGivesWay) {
  HudRig rig;
  auto* info = rig.Element<HudInfo>("info");
  for (const char* key : {"hint1", "hint2", "hint3", "hint4"}) rig.hud->SendString("info", "add", key);
  EXPECT_EQ(Keys(*info), (std::vector<std::string>{"hint1", "hint2", "hint4"}));
  // An unknown key is shown as itself.
  EXPECT_EQ(info->hints[2]->text, u"hint4");
}

TEST(HudInfoTest, ReferencesKeepAHint) {
  HudRig rig;
  auto* info = rig.Element<HudInfo>("info");
  rig.hud->SendString("info", "add", "HINT_JUMP");
  rig.hud->SendString("info", "add", "hint_jump");  // the same hint, ignoring case
  ASSERT_EQ(info->hints.size(), 1u);
  EXPECT_EQ(info->hints[0]->text, u"Press A to jump");
  rig.hud->SendString("info", "remove", "HINT_JUMP");
  rig.Ticks(1);
  EXPECT_EQ(info->hints.size(), 1u);
  rig.hud->SendString("info", "remove", "HINT_JUMP");
  rig.Ticks(1);
  EXPECT_TRUE(info->hints.empty());
  // remove_all counts every hint down; a lifetime ends a hint by itself.
  rig.hud->SendString("info", "add", "a");
  rig.hud->SendString("info", "add", "a");
  rig.hud->SendString("info", "add", "b");
  rig.hud->SendString("info", "remove_all", "");
  rig.Ticks(1);
  EXPECT_TRUE(info->hints.empty());
  rig.hud->SendString("info", "add", "c");
  rig.hud->SendNumber("info", "C", 0.5f);
  rig.Ticks(29);
  EXPECT_EQ(info->hints.size(), 1u);
  rig.Ticks(2);
  EXPECT_TRUE(info->hints.empty());
}

TEST(HudInfoTest, HintsStackUpwardAndFadeIn) {
  HudRig rig;
  auto* info = rig.Element<HudInfo>("info");
  rig.hud->SendString("info", "add", "HINT_JUMP");
  rig.hud->Draw();
  const float oneLine = LowestLine(*info, *info->hints[0]);
  EXPECT_NEAR(oneLine, 0.9f, 1e-6f);
  rig.hud->SendString("info", "remove", "HINT_JUMP");
  rig.Ticks(1);
  rig.hud->SendString("info", "add", "HINT_THREE_LINES");
  ASSERT_EQ(info->hints[0]->lineCount, 3);
  rig.hud->Draw();
  EXPECT_NEAR(LowestLine(*info, *info->hints[0]), oneLine - 0.1f, 1e-6f);
  // Two hints: the newer one lowest, the older one a line above it.
  rig.hud->SendString("info", "add", "HINT_JUMP");
  rig.Ticks(60);  // faded in
  rig.hud->Draw();
  EXPECT_NEAR(LowestLine(*info, *info->hints[1]), 0.9f - 3 * 0.05f, 1e-6f);
  EXPECT_NEAR(LowestLine(*info, *info->hints[0]), 0.9f - 2 * 0.05f, 1e-6f);
  EXPECT_FLOAT_EQ(info->hints[1]->fadeIn, 1.0f);
  // Hiding takes every string away; showing lays them out at the next draw.
  rig.hud->ShowElement("info", false);
  EXPECT_EQ(info->textObject->stringCount, 0);
  rig.hud->ShowElement("info", true);
  rig.hud->Draw();
  EXPECT_EQ(info->textObject->stringCount, 2);
}

}  // namespace
}  // namespace zov::game
