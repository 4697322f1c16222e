#include <gtest/gtest.h>

#include <cmath>

#include "effects/Ammo.h"
#include "effects/Charge.h"
#include "effects/ChargeUpEffect.h"
#include "effects/EffectDefs.h"
#include "effects/Pickup.h"
#include "effects/Powerup.h"
#include "tests/effects/PickupTestKit.h"

namespace zov::game {
namespace {

TEST(PickupTest, SetIdReadsDollarTextsAndNames) {
  struct Case {
    const char* text;
    int a, b;
    const char* name;
  };
  const Case cases[] = {
      {"$012:345", 12, 345, ""},  // "$" and seven characters
      {"$12:345", -1, -1, ""},    // six: ignored
      {"$0123:456", -1, -1, ""},  // eight: ignored
      {"$7x9:12y", 7, 12, ""},    // each number stops at its first non-digit
      {"gem01", -1, -1, "gem01"},
      {nullptr, -1, -1, ""},
  };
  test::PickupLevel rig;
  PickupDef* def = rig.Add<PickupDef>("gem");
  for (const Case& c : cases) {
    Pickup pickup(&rig.level, def);
    pickup.SetId(c.text);
    EXPECT_EQ(pickup.idNumbers[0], c.a) << (c.text ? c.text : "null");
    EXPECT_EQ(pickup.idNumbers[1], c.b) << (c.text ? c.text : "null");
    EXPECT_EQ(pickup.idName, c.name);
  }
}

TEST(PickupTest, IdTextKeysTheStateMap) {
  test::PickupLevel rig;
  PickupDef* def = rig.Add<PickupDef>("gem");
  Pickup pickup(&rig.level, def);
  std::string id;
  EXPECT_FALSE(pickup.GetId(id)) << "no name and no numbers";
  pickup.StoreState(3);
  EXPECT_EQ(rig.level.PickupStates["$-01:-01"], 3) << "the key is formatted even without numbers";
  pickup.SetId("$008:002");
  ASSERT_TRUE(pickup.GetId(id));
  EXPECT_EQ(id, "$008:002");
  pickup.StoreState(1);
  EXPECT_EQ(rig.level.GetPickupState(8, 2), 1);
  pickup.SetId(std::string(80, 'n').c_str());
  ASSERT_TRUE(pickup.GetId(id));
  EXPECT_EQ(id.size(), 63u);
}

TEST(PickupTest, AThrownPickupIsCollectableOnceItBouncesOrFalls) {
  struct Case {
    bool active;
    std::int32_t state;
    int bounces;
    float vy;
    bool collectable;
  };
  const Case cases[] = {
      {true, Pickup::kLying, 0, 0.0f, true},     {true, Pickup::kDropping, 0, 5.0f, false},
      {true, Pickup::kDropping, 1, 5.0f, true},  {true, Pickup::kDropping, 0, 0.0f, true},
      {true, Pickup::kDropping, 0, -1.0f, true}, {false, Pickup::kLying, 0, 0.0f, false},
  };
  test::PickupLevel rig;
  PickupDef* def = rig.Add<PickupDef>("gem");
  for (const Case& c : cases) {
    Pickup pickup(&rig.level, def);
    pickup.active = c.active;
    pickup.state = c.state;
    pickup.bounces = c.bounces;
    pickup.dropVelocity.y = c.vy;
    EXPECT_EQ(pickup.CanBePickedUp(), c.collectable) << c.state << " " << c.bounces << " " << c.vy;
  }
}

TEST(PickupTest, AmmoFillsEverySlotButSlotFourFillsSlotZero) {
  struct Case {
    int slot;
    int expected[5];
  };
  const Case cases[] = {{2, {25, 25, 25, 25, 0}}, {0, {25, 25, 25, 25, 0}}, {4, {25, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    test::PickupLevel rig;
    AmmoDef* def = rig.Add<AmmoDef>("ammo");
    def->Amount = 25;
    def->AmmoKind = c.slot;
    Player& player = rig.MakePlayer();
    auto* ammo = static_cast<Ammo*>(def->Spawn(rig.level, nullptr, {}, ni::NiMatrix3(), nullptr));
    ASSERT_NE(ammo, nullptr);
    EXPECT_EQ(ammo->ammoSlot, c.slot);
    ammo->SetOwner(player.GetInventory());
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(player.GetAmmo(slot), c.expected[slot]) << c.slot << " " << slot;
    EXPECT_EQ(ammo->state, Pickup::kCarried);
    EXPECT_FALSE(test::Tick(ammo)) << "spent ammo goes at its next tick";
  }
}

TEST(PickupTest, APickupTakenAgainDoesNotCount) {
  test::PickupLevel rig;
  PickupDef* def = rig.Add<PickupDef>("gem");
  def->Value = 1;
  Player& player = rig.MakePlayer();
  for (int round = 0; round < 2; ++round) {
    auto* gem = static_cast<Pickup*>(def->Spawn(rig.level, nullptr, {}, ni::NiMatrix3(), nullptr));
    gem->SetInstanceId(5);
    gem->SetOwner(player.GetInventory());
    EXPECT_EQ(rig.level.Collectables, 1) << "round " << round;
    EXPECT_NE(rig.level.InstanceFlags[5] & 0x2u, 0u);
    EXPECT_EQ(gem->Node->flags & ni::NiAVObject::kAppCulled, ni::NiAVObject::kAppCulled) << "carried: hidden";
    delete gem;
  }
}

TEST(PickupTest, AChargeTakenDuringARestoreSendsTheNumberOnly) {
  for (bool restoring : {true, false}) {
    test::PickupLevel rig;
    ChargeDef* def = rig.Add<ChargeDef>("charge_orb");
    def->Value = 1;
    def->Amount = 1.0f;
    auto effect = std::make_unique<ChargeUpEffectDef>("ChargeUpEffect");
    effect->Textures[0] = ni::NiNew<ni::NiSourceTexture>();
    effect->Textures[1] = ni::NiNew<ni::NiSourceTexture>();
    rig.library.Add(std::move(effect));
    Player& player = rig.MakePlayer();
    rig.hud->numbers.clear();
    rig.level.CollectablesLocked = restoring;
    auto* charge = static_cast<Charge*>(def->Spawn(rig.level, nullptr, {}, ni::NiMatrix3(), nullptr));
    charge->SetOwner(player.GetInventory());
    EXPECT_EQ(player.chargeLevel, 1.0f);
    int effects = 0;
    for (GameObject* o = player.GetInventory()->NextObject(nullptr); o; o = player.GetInventory()->NextObject(o)) {
      effects += dynamic_cast<ChargeUpEffect*>(o) != nullptr;
    }
    if (restoring) {
      EXPECT_EQ(rig.hud->numbers, std::vector<std::string>{"charge charge 1.000000"});
      EXPECT_EQ(effects, 0);
      EXPECT_EQ(rig.level.Collectables, 0) << "the counter is off during a restore";
    } else {
      EXPECT_EQ(rig.hud->numbers, std::vector<std::string>{"chargetext show -1.000000"});
      EXPECT_EQ(effects, 1);
      EXPECT_EQ(rig.level.Collectables, 1);
    }
  }
}

TEST(PickupTest, PowerupHealsItsTaker) {
  test::PickupLevel rig;
  PowerupDef* def = rig.Add<PowerupDef>("health_small");
  def->Amount = 25.0f;
  Player& player = rig.MakePlayer();
  player.health = 50.0f;
  auto* powerup = static_cast<Powerup*>(def->Spawn(rig.level, nullptr, {}, ni::NiMatrix3(), nullptr));
  powerup->SetOwner(player.GetInventory());
  EXPECT_EQ(player.health, 75.0f);
  EXPECT_FALSE(test::Tick(powerup));
}

TEST(PickupTest, HiddenFarFromTheCameraAndShownNear) {
  struct Case {
    float distance;
    bool hidden;
  };
  const Case cases[] = {{250.0f, true}, {200.0f, true}, {190.0f, false}, {0.0f, false}};
  test::PickupLevel rig;
  PickupDef* def = rig.Add<PickupDef>("gem");
  for (const Case& c : cases) {
    auto* gem = static_cast<Pickup*>(def->Spawn(rig.level, nullptr, {0.0f, 0.0f, c.distance}, ni::NiMatrix3(), nullptr));
    ASSERT_TRUE(gem->model) << "the Def's model is cloned";
    gem->PostUpdate();
    EXPECT_EQ((gem->Node->flags & ni::NiAVObject::kAppCulled) != 0, c.hidden) << c.distance;
    delete gem;
  }
}

}  // namespace
}  // namespace zov::game
