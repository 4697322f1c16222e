#include "hud/HudIcons.h"

#include <gtest/gtest.h>

#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::AlphaOf;
using test::HudRig;

TEST(HudIconsTest, WeaponChangeCrossFades) {
  HudRig rig("Level1-3");
  auto* weapons = rig.Element<HudWeapons>("weapons");
  ASSERT_TRUE(weapons->visible);
  EXPECT_EQ(AlphaOf(weapons->backdrop.Get()), 0.0f);  // until a first weapon
  rig.hud->SendString("weapons", "select", "HAMMER");
  ASSERT_NE(weapons->current, nullptr);
  EXPECT_EQ(AlphaOf(weapons->backdrop.Get()), 1.0f);
  EXPECT_NEAR(weapons->current->quad->positions[0].x, 489.0f / 640.0f, 1e-6f);
  ni::NiScreenPolygon* hammer = weapons->current->quad.Get();
  rig.hud->SendString("weapons", "select", "Pistol");
  ni::NiScreenPolygon* pistol = weapons->current->quad.Get();
  EXPECT_NEAR(pistol->positions[0].x, 521.0f / 640.0f, 1e-6f);
  EXPECT_NEAR(pistol->positions[1].x - pistol->positions[0].x, 64.0f / 640.0f, 1e-6f);
  EXPECT_NEAR(pistol->positions[3].y, 1.0f - 61.0f / 480.0f, 1e-6f);
  ASSERT_EQ(weapons->previous->quad.Get(), hammer);
  rig.Ticks(15);  // a quarter of a second
  EXPECT_NEAR(AlphaOf(pistol), 0.5f, 1e-5f);
  EXPECT_NEAR(AlphaOf(hammer), 0.5f, 1e-5f);
  rig.Ticks(16);
  EXPECT_EQ(weapons->previous, nullptr);
  EXPECT_FALSE(test::InCamera(rig.Overlay(), hammer));
  EXPECT_EQ(AlphaOf(pistol), 1.0f);
}

TEST(HudIconsTest, SelectionsThatAreNoWeapon) {
  HudRig rig("Level1-3");
  auto* weapons = rig.Element<HudWeapons>("weapons");
  rig.hud->SendString("weapons", "select", "Shotgun");
  rig.hud->SendString("weapons", "select", "");  // nothing: the icon goes, the backdrop stays
  EXPECT_EQ(weapons->current, nullptr);
  EXPECT_EQ(AlphaOf(weapons->backdrop.Get()), 1.0f);
  EXPECT_TRUE(weapons->visible);
  rig.hud->SendString("weapons", "select", "Sandwich");  // a pickup, but no weapon
  EXPECT_FALSE(weapons->visible);
  EXPECT_EQ(AlphaOf(weapons->backdrop.Get()), 0.0f);

  // Hidden that way mid cross-fade and glow, the element lights nothing.
  rig.hud->ShowElement("weapons", true);
  rig.hud->SendString("weapons", "select", "Shotgun");
  rig.hud->SendString("weapons", "run_cool_effect", "");
  rig.hud->SendString("weapons", "select", "Pistol");
  rig.Ticks(10);
  ASSERT_NE(weapons->previous, nullptr);
  const ni::NiPointer<ni::NiScreenPolygon> pieces[] = {weapons->backdrop, weapons->previous->quad,
                                                       weapons->current->quad, weapons->glow->quads[0],
                                                       weapons->glow->quads[1]};
  rig.hud->SendString("weapons", "select", "Sandwich");
  for (const auto& piece : pieces) {
    EXPECT_TRUE(!test::InCamera(rig.Overlay(), piece.Get()) || AlphaOf(piece.Get()) == 0.0f) << AlphaOf(piece.Get());
  }
}

TEST(HudIconsTest, CoolEffectFlaresOnce) {
  HudRig rig("Level1-3");
  auto* weapons = rig.Element<HudWeapons>("weapons");
  rig.hud->SendString("weapons", "run_cool_effect", "");
  rig.hud->SendString("weapons", "select", "Railgun");
  ASSERT_NE(weapons->glow, nullptr);
  EXPECT_FLOAT_EQ(weapons->glow->time, 0.0f);
  // The glow is drawn over the icon.
  const auto& list = rig.Overlay()->screenPolygons;
  auto at = [&](ni::NiScreenPolygon* p) { return std::find(list.begin(), list.end(), p) - list.begin(); };
  EXPECT_LT(at(weapons->current->quad.Get()), at(weapons->glow->quads[0].Get()));
  rig.Ticks(70);
  rig.hud->SendString("weapons", "select", "Machinegun");
  EXPECT_GE(weapons->glow->time, 0.99f);  // not restarted
}

TEST(HudIconsTest, AmmoText) {
  HudRig rig("Level1-3");
  auto* weapons = rig.Element<HudWeapons>("weapons");
  EXPECT_EQ(weapons->textObject->stringCount, 1);  // shown with no ammo: one space
  rig.hud->SendNumber("weapons", "ammo", 25.0f);
  EXPECT_EQ(weapons->ammo, 25);
  EXPECT_EQ(weapons->textObject->stringCount, 1);
  rig.hud->SendNumber("weapons", "ammo", -3.0f);
  EXPECT_EQ(weapons->textObject->stringCount, 0);
  rig.hud->ShowElement("weapons", false);
  rig.hud->ShowElement("weapons", true);
  ASSERT_EQ(weapons->textObject->stringCount, 1);
  EXPECT_TRUE(weapons->textObject->strings.front().shape->flags & 1);  // a single space
  // A count written while hidden is written once by the show.
  rig.hud->ShowElement("weapons", false);
  rig.hud->SendNumber("weapons", "ammo", 30.0f);
  rig.hud->ShowElement("weapons", true);
  EXPECT_EQ(weapons->textObject->stringCount, 1);
  rig.hud->SendNumber("weapons", "ammo", 1e12f);
  EXPECT_EQ(weapons->ammo, 2147483647);
}

TEST(HudIconsTest, ItemIconAppearsAndFades) {
  HudRig rig;
  auto* items = rig.Element<HudItems>("items");
  rig.hud->SendString("items", "show", "book");  // the list is case-sensitive
  EXPECT_EQ(items->icon, nullptr);
  rig.hud->SendString("items", "show", "Sandwich");  // not a listed item
  EXPECT_EQ(items->icon, nullptr);
  rig.hud->SendString("items", "show", "Book");
  ASSERT_NE(items->icon, nullptr);
  struct Point {
    int ticks;
    float alpha;
  };
  // Invisible for 0.75 s, in until 1.5 s, held until 2.625 s, out until 3 s.
  const Point curve[] = {{1, 0.0f}, {45, 0.0f}, {68, 4.0f * (67.0f / 180.0f - 0.25f)}, {92, 1.0f},
                         {157, 1.0f}, {171, 1.0f - 8.0f * (170.0f / 180.0f - 0.875f)}};
  int done = 0;
  for (const Point& p : curve) {
    rig.Ticks(p.ticks - done);
    done = p.ticks;
    EXPECT_NEAR(AlphaOf(items->icon.Get()), p.alpha, 1e-4f) << p.ticks;
  }
  rig.Ticks(179 - done);
  ASSERT_NE(items->icon, nullptr);
  rig.Ticks(3);
  EXPECT_EQ(items->icon, nullptr);
  // Shown twice within three seconds: the icon and the glow start again.
  rig.hud->SendString("items", "show", "KeyCard");
  // Held here, so that the new icon cannot be given the first one's address.
  const ni::NiPointer<ni::NiScreenPolygon> first = items->icon;
  rig.Ticks(100);
  rig.hud->SendString("items", "show", "KeyCard");
  EXPECT_NE(items->icon.Get(), first.Get());
  EXPECT_FALSE(test::InCamera(rig.Overlay(), first.Get()));
  EXPECT_FLOAT_EQ(items->time, 0.0f);
  EXPECT_FLOAT_EQ(items->glow->time, 0.0f);
}

}  // namespace
}  // namespace zov::game
