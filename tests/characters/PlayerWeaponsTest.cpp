// The player's ammo, charge and weapon hand, the inventory reset, and the text keys its
// animations carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "characters/ChickenWalker.h"
#include "tests/characters/PlayerCombatKit.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// AddAmmo clamps to the slot's cap and still reports success when nothing fits: slot 1 goes from
// 150 + 100 to 200, and slot 4 from -3 + 10 to 0. It returns false for a slot out of range or one
// holding the unlimited 999.
TEST(PlayerWeaponsTest, AmmoSlotsCapsAndRefusals) {
  struct Case {
    int slot;
    int before;
    int add;
    bool accepted;
    int after;
  };
  const Case cases[] = {
      {1, 150, 100, true, 200},  // the shotgun's cap
      {0, 480, 50, true, 500},  {2, 0, 100, true, 100},   {3, 399, 5, true, 400},
      {4, 0, 10, true, 0},       // slot 4 has no room
      {4, -3, 10, true, 0},      {1, 999, 100, false, 999},  // unlimited stays so
      {5, 0, 10, false, 0},      {-1, 0, 10, false, 0},      // outside 0-4: refused
  };
  for (const Case& c : cases) {
    CombatRig rig("vek");
    Player& p = *rig.player;
    // The refused slots -1 and 5 lie outside the array, so they are passed to the calls but never
    // written here.
    if (c.slot >= 0 && c.slot <= 4) p.ammo[c.slot] = c.before;
    EXPECT_EQ(p.AddAmmo(c.slot, c.add), c.accepted) << c.slot << " " << c.before;
    EXPECT_EQ(p.GetAmmo(c.slot), c.after) << c.slot << " " << c.before;
  }
  CombatRig rig("vek");
  Player& p = *rig.player;
  ChickenWalker walker;
  // Riding an active walker sends slot 1's ammo to its rockets, which stop at 99: 95 + 10 does not
  // become 105. The player's own count stays at 10.
  walker.rockets = 95;  // as the rocket natives leave them
  p.walker = &walker;
  EXPECT_TRUE(p.AddAmmo(1, 10));
  EXPECT_EQ(p.GetAmmo(1), 10) << "a walker not ridden takes no ammo";
  walker.active = true;  // the player climbs in (Activate)
  EXPECT_TRUE(p.AddAmmo(1, 10));
  EXPECT_EQ(walker.rockets, 99);
  EXPECT_EQ(p.GetAmmo(1), 10);
  walker.active = false;  // and out again
  // The walker is a local that is destroyed before the rig, so the player must let go of it.
  p.walker = nullptr;
  p.SetAmmo(2, 3);
  // Using more than is there stops at 0 and does not go negative, 3 - 5 included.
  p.UseAmmo(2, 5);
  EXPECT_EQ(p.GetAmmo(2), 0);
  // A slot out of range has to be ignored; there is no result to compare.
  p.UseAmmo(7, 5);
  for (int kind : {0, 1, 2, 3, 4, 5}) {
    // Kinds run one ahead of slots: kind 2 gives slot 1's cap of 200, and kind 5 gives slot 4's 0.
    // Kind 0 has no cap to give.
    const int caps[] = {0, 500, 200, 300, 400, 0};
    EXPECT_EQ(Player::GetMaxAmmo(kind), caps[kind]) << kind;
  }
}

// Charge fills to 4, so 3.8 + 0.5 is accepted and cut to 4.0, and a full charge refuses more.
// Invulnerability is a special health value: the toggle turns that value into 100 and other
// health, such as 42, into it.
TEST(PlayerWeaponsTest, ChargeAndInvulnerabilityToggles) {
  CombatRig rig("vek");
  Player& p = *rig.player;
  p.chargeLevel = 3.8f;
  EXPECT_TRUE(p.AddCharge(0.5f));
  EXPECT_EQ(p.chargeLevel, 4.0f);
  EXPECT_FALSE(p.AddCharge(0.5f));
  p.health = Player::kInvulnerableHealth;
  p.ToggleInvulnerable();
  EXPECT_EQ(p.health, 100.0f);
  p.ToggleInvulnerable();
  EXPECT_EQ(p.health, Player::kInvulnerableHealth);
  p.health = 42.0f;
  p.ToggleInvulnerable();
  EXPECT_EQ(p.health, Player::kInvulnerableHealth);
}

// SyncHud compares the player's values with those it last sent and reports the differences. Health
// goes out as a fraction, 80 of 100 being 0.8, while charge goes out as it is. The return value
// tells whether ammo rose, even in a slot with no number on the HUD.
TEST(PlayerWeaponsTest, TheHudHearsOfEachChangeOnce) {
  CombatRig rig("yssel");
  auto hud = test::NumberHud();
  rig.level.HudRef = hud;
  Player& p = *rig.player;
  // A freshly spawned player already matches the remembered values, so the first call has nothing
  // to send.
  EXPECT_FALSE(p.SyncHud());
  EXPECT_TRUE(hud->numbers.empty());
  p.health = 80.0f;
  p.chargeLevel = 2.0f;
  p.ammo[1] = 5;
  EXPECT_TRUE(p.SyncHud()) << "some ammo went up";
  EXPECT_EQ(hud->numbers, (std::vector<std::string>{"health set 0.800000", "charge charge 2.000000"}))
      << "no weapon uses slot 1";
  hud->numbers.clear();
  EXPECT_FALSE(p.SyncHud());
  EXPECT_TRUE(hud->numbers.empty()) << "nothing changed since";
  EXPECT_EQ(p.previousHealth, 80.0f);
  rig.level.HudRef = nullptr;
}

// A pick-up that is no weapon.
class KeyDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "KeyDef"; }
  // Answers to Pickup and not to a weapon kind, so what is picked up counts as an item even though
  // the object below is a test::Gun.
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Pickup, flags); }
};

TEST(PlayerWeaponsTest, APickedUpItemShowsOnTheHudUnlessAQuickLoadHandsItBack) {
  for (bool restoring : {false, true}) {
    CombatRig rig("yssel");
    auto hud = test::NumberHud();
    rig.level.HudRef = hud;
    // While the level's collectables are locked, picking an item up must not announce it on the
    // HUD.
    rig.level.CollectablesLocked = restoring;
    KeyDef keyDef("Key");
    test::Gun key(&rig.level, &keyDef);
    rig.player->OnItemPickedUp(&key);
    EXPECT_EQ(hud->strings, restoring ? std::vector<std::string>{} : std::vector<std::string>{"items show Key"})
        << restoring;
    rig.level.HudRef = nullptr;
  }
}

// EquipWeapon hangs the weapon's node under the model's R_HAND and takes it off again for null.
// Without that node it refuses, and currentWeapon stays null.
TEST(PlayerWeaponsTest, TheHandHoldsTheWeaponAndWithoutOneNothingChangesHands) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ASSERT_EQ(p.currentWeapon, gun);
  ASSERT_NE(gun->Node->GetParent(), nullptr);
  EXPECT_EQ(gun->Node->GetParent()->name, "R_HAND");
  p.EquipWeapon(nullptr);
  EXPECT_EQ(p.currentWeapon, nullptr);
  EXPECT_EQ(gun->Node->GetParent(), nullptr);

  CombatRig bare("vek");  // no model, no hand
  bare.player->EquipWeapon(bare.AddGun());
  EXPECT_EQ(bare.player->currentWeapon, nullptr);
}

// A Vek on a ladder has his weapon stowed; a load empties the inventory meanwhile. Leaving
// the ladder must not equip the freed weapon again.
TEST(PlayerWeaponsTest, ClearingTheInventoryForgetsTheStowedWeapon) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.EquipWeapon(rig.AddGun());
  // Copied before the next call, which clears currentWeapon.
  p.grabStowedWeapon = p.currentWeapon;  // as the ladder stows it
  p.EquipWeapon(nullptr);
  p.pendingWeapon = p.grabStowedWeapon;
  p.weaponTakeOutPending = 1;
  // The weapon is remembered in three places here: the stowed pointer, the pending pointer and the
  // take-out flag. One left behind would let the next tick equip a weapon that is gone.
  p.ClearInventory();
  EXPECT_EQ(p.inventory.FirstObject, nullptr);
  EXPECT_EQ(p.grabStowedWeapon, nullptr);
  EXPECT_EQ(p.pendingWeapon, nullptr);
  EXPECT_EQ(p.weaponTakeOutPending, 0);
  rig.Tick();  // off the ladder: what was stowed comes back
  EXPECT_EQ(p.currentWeapon, nullptr);
}

// Key names match in either case. On Vek, takeout moves pendingWeapon into the hand and clears it,
// and putaway empties the hand.
TEST(PlayerWeaponsTest, TextKeysByTypeAndCase) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  test::Gun* gun = rig.AddGun();
  p.pendingWeapon = gun;
  p.OnAnimationEvent(0.0f, "MORPH:TakeOut");
  EXPECT_EQ(p.currentWeapon, gun);
  EXPECT_EQ(p.pendingWeapon, nullptr);
  p.OnAnimationEvent(0.0f, "morph:putaway");
  EXPECT_EQ(p.currentWeapon, nullptr);

  CombatRig krosso("krosso", {Seq(Anim(0))}, "");
  test::Gun* other = krosso.AddGun();
  krosso.player->pendingWeapon = other;
  krosso.player->OnAnimationEvent(0.0f, "morph:takeout");
  EXPECT_EQ(krosso.player->currentWeapon, nullptr) << "only Vek's keys exchange weapons";
  EXPECT_EQ(krosso.player->pendingWeapon, other);

  int marker = 0;
  // Any address will do, since the list just has to be non-empty before hitend clears it.
  p.hitList = {&marker};
  p.OnAnimationEvent(0.0f, "morph:hitend");
  EXPECT_TRUE(p.hitList.empty());
  EXPECT_FALSE(p.attackSweeping);
  p.OnAnimationEvent(0.0f, "morph:hitstart");
  EXPECT_TRUE(p.attackSweeping);
  // A ladder step ends the climb either way; the ladder sets one direction at a time.
  for (std::uint8_t Player::*climbing : {&Player::climbingUp, &Player::climbingDown}) {
    p.*climbing = 1;
    p.OnAnimationEvent(0.0f, "morph:lfdown");
    EXPECT_EQ(p.climbingUp + p.climbingDown, 0);
  }
}

// The hit key starts a sweep with a gun in hand too. hitCount shows that it ran, because the
// target's health stays at 100 in a pose that deals no damage.
TEST(PlayerWeaponsTest, TheHitKeySweepsWithAnyWeapon) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  p.boundCenter = 2.0f;
  test::Target* t = rig.AddTarget({2.0f, 0.0f, 0.0f});
  p.EquipWeapon(rig.AddGun());
  p.OnAnimationEvent(0.0f, "morph:hit");
  EXPECT_EQ(p.hitCount, 1) << "the sweep ran";
  EXPECT_EQ(t->health, 100.0f) << "the idle pose deals nothing";
}

}  // namespace
}  // namespace zov::game
