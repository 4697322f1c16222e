#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "effects/DropList.h"
#include "effects/Pickup.h"
#include "tests/effects/PickupTestKit.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

struct DropRig : test::PickupLevel {
  DropRig() {
    Add<AmmoDef>("ammo_pistol");
    gem = Add<PickupDef>("gem");
    Add<PowerupDef>("health_small");
    Add<ChargeDef>("charge_orb");
  }
  // The drops spawned into the level, in order.
  std::vector<Pickup*> Drops() {
    std::vector<Pickup*> drops;
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      if (auto* pickup = dynamic_cast<Pickup*>(o)) drops.push_back(pickup);
    }
    return drops;
  }
  PickupDef* gem = nullptr;
};

TEST(DropListTest, ParsesLevelTexts) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t mode;
    std::vector<std::string> defs;   // the entries' Def names
    std::vector<std::string> names;  // their instance names, "-" for none
  };
  const Case cases[] = {
      {"{mode_all;Ammo:_ammo_pistol();Pickup:_gem(gem01)}", true, 0, {"ammo_pistol", "gem"}, {"-", "gem01"}},
      {"{mode_all;Ammo:_ammo_pistol();Pickup:_gem(gem01);}", false, 1, {}, {}},
      {"{mode_random;powerup:_health_small()}", true, 1, {"health_small"}, {"-"}},
      {"{mode_all;Charge:xcharge_orb(c)}", true, 0, {"charge_orb"}, {"c"}},  // any character after ':'
      {"{mode_all;Ammo:_nothing();Pickup:_gem()}", true, 0, {"gem"}, {"-"}},  // unknown Defs are skipped
      {"{mode_all;Ammo:_gem()}", true, 0, {}, {}},                            // the gem is no ammo
      {"{mode_all;Pickup:_Gem()}", true, 0, {}, {}},                          // names are exact
      {"{mode_all;Bomb:_gem()}", true, 0, {}, {}},
      {"{Mode_All;Pickup:_gem()}", false, 1, {}, {}},
      {"{mode_all}", false, 1, {}, {}},
      {"{mode_all;Pickup_gem()}", false, 1, {}, {}},
      {"{mode_all;Pickup:_gem)}", false, 1, {}, {}},
      {"{mode_all;Pickup:_gem(x}", false, 1, {}, {}},
      {"{mode_all;Pickup:_gem()", false, 1, {}, {}},
      {"{mode_all;Pickup:", false, 1, {}, {}},
      {"{}", true, 1, {}, {}},
      {"", true, 1, {}, {}},
  };
  DropRig rig;
  for (const Case& c : cases) {
    DropList list;
    list.mode = 0;
    list.Add(rig.gem, "left over");
    EXPECT_EQ(list.Parse(c.text, rig.level), c.ok) << c.text;
    EXPECT_EQ(list.mode, c.mode) << c.text;
    std::vector<std::string> defs, names;
    for (const DropList::Entry& entry : list.entries) {
      defs.push_back(entry.def->Name);
      names.push_back(entry.instanceName.value_or("-"));
    }
    EXPECT_EQ(defs, c.defs) << c.text;
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST(DropListTest, ModeAllThrowsAFanAboutY) {
  DropRig rig;
  DropList list;
  ASSERT_TRUE(list.Parse("{mode_all;Pickup:_gem(a);Pickup:_gem(b);Pickup:_gem(c)}", rig.level));
  list.listId = 8;
  list.Spawn(rig.level, &rig.level, ni::NiMatrix3(), {1.0f, 2.0f, 3.0f});
  const std::vector<Pickup*> drops = rig.Drops();
  ASSERT_EQ(drops.size(), 3u);
  const float lift = 65.0f * std::numbers::pi_v<float> / 180.0f;
  for (int i = 0; i < 3; ++i) {
    const float angle = static_cast<float>(i + 1) * 2.0f * std::numbers::pi_v<float> / 3.0f;  // 120, 240, 360
    const ni::NiPoint3 v = drops[static_cast<std::size_t>(i)]->dropVelocity;
    EXPECT_NEAR(v.x, -std::sin(angle) * 20.0f * std::cos(lift), 1e-4f) << i;
    EXPECT_NEAR(v.y, 20.0f * std::sin(lift), 1e-4f) << i;
    EXPECT_NEAR(v.z, std::cos(angle) * 20.0f * std::cos(lift), 1e-4f) << i;
    EXPECT_EQ(drops[static_cast<std::size_t>(i)]->state, Pickup::kDropping);
    EXPECT_EQ(drops[static_cast<std::size_t>(i)]->idNumbers[0], 8);
    EXPECT_EQ(drops[static_cast<std::size_t>(i)]->idNumbers[1], i);
    EXPECT_EQ(drops[static_cast<std::size_t>(i)]->GetTranslate(), (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
  }
}

TEST(DropListTest, RandomModeThrowsOneStraightUp) {
  DropRig rig;
  DropList list;
  ASSERT_TRUE(list.Parse("{mode_random;Pickup:_gem(a);Ammo:_ammo_pistol()}", rig.level));
  list.Spawn(rig.level, &rig.level, ni::NiMatrix3(), {});
  const std::vector<Pickup*> drops = rig.Drops();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0]->dropVelocity, (ni::NiPoint3{0.0f, 20.0f, 0.0f}));
  EXPECT_FALSE(drops[0]->CanBePickedUp()) << "on its way up";
}

TEST(DropListTest, ACollectableTakenBeforeIsNotDroppedAgain) {
  DropRig rig;
  rig.gem->Value = 1;
  rig.level.PickupStates["$008:000"] = 1;  // the quick save's mark, the one state the game stores
  rig.level.Name = "Level1-6";
  DropList list;
  list.listId = 8;
  list.Add(rig.gem, nullptr);
  list.SpawnEntry(rig.level, 0, &rig.level, ni::NiMatrix3(), {}, {});
  EXPECT_TRUE(rig.Drops().empty());
  rig.gem->Value = 0;  // not a collectable: drops whatever the state
  list.SpawnEntry(rig.level, 0, &rig.level, ni::NiMatrix3(), {}, {});
  ASSERT_EQ(rig.Drops().size(), 1u);
  EXPECT_TRUE(rig.Drops()[0]->collectAnywhere) << "level 1-6 drops are collected from anywhere";
}

}  // namespace
}  // namespace zov::game
