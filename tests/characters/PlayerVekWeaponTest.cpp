// Vek's weapons: the ammo an attack needs, pick-ups and the shot's spread.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/Weapon.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/DefLibrary.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// Vek with a model holding each kind's attack animations, and weapons of every kind.
struct VekRig {
  VekRig()
      : rig("vek", {Seq(Anim(0)), Seq("gun_attack1", 0.5f), Seq("gun_attack2", 0.5f), Seq("gun_takeout", 0.25f),
                    Seq("gun_putaway", 0.25f), Seq("pistol_takeout", 0.25f)}) {
    rig.level.Defs = &library;
    rig.level.Sound = &sound;
    for (int kind = 0; kind <= 4; ++kind) {
      defs[kind] = std::make_unique<WeaponDef>("Gun" + std::to_string(kind));
      WeaponDef& def = *defs[kind];
      def.WeaponKind = kind;
      def.Attack1Animation = "gun_attack1";
      def.Attack2Animation = "gun_attack2";
      def.TakeoutAnimation = "gun_takeout";
      def.PutawayAnimation = "gun_putaway";
      def.EmptySound = 900 + static_cast<std::uint32_t>(kind);
    }
  }
  ~VekRig() {
    rig.level.Sound = nullptr;
  }
  Weapon* Give(int kind) {
    auto* w = new Weapon(&rig.level, defs[kind].get());
    w->kind = kind;
    w->ammoSlot = kind >= 1 ? kind - 1 : -1;
    w->SetOwner(&rig.player->inventory);
    return w;
  }

  DefLibrary library;
  fixtures::RecordingGameSound sound;
  std::unique_ptr<WeaponDef> defs[5];
  CombatRig rig;
};

TEST(PlayerVekWeaponTest, AnAttackNeedsItsAmmoOrClicksEmpty) {
  struct Case {
    int kind;
    int ammo;
    bool starts;
  };
  for (const Case& c : {Case{2, 5, true}, Case{2, 4, false}, Case{1, 1, true}, Case{1, 0, false}, Case{0, 0, true},
                        Case{4, 1, true}, Case{3, 0, false}}) {
    VekRig vek;
    Player& p = *vek.rig.player;
    p.EquipWeapon(vek.Give(c.kind));
    ASSERT_EQ(p.WeaponKind(), c.kind);
    if (c.kind >= 1) p.ammo[c.kind - 1] = c.ammo;
    vek.sound.log.clear();
    EXPECT_EQ(p.StartWeaponAttack(1), c.starts) << c.kind << " " << c.ammo;
    EXPECT_EQ(p.attackRequest0, c.starts);
    const std::string click = "play at " + std::to_string(900 + c.kind);
    EXPECT_EQ(std::count(vek.sound.log.begin(), vek.sound.log.end(), click), c.starts ? 0 : 1);
    EXPECT_EQ(p.attackCount0, c.kind == 0 ? 1u : 0u);
  }
}

TEST(PlayerVekWeaponTest, PickUpsFillTheirSlotAndRequestTheTakeOut) {
  VekRig vek;
  Player& p = *vek.rig.player;
  p.ammo[0] = 470;
  p.ammo[1] = 999;
  Weapon* pistol = vek.Give(1);
  p.OnItemPickedUp(pistol);
  EXPECT_EQ(p.ammo[0], 500);
  EXPECT_EQ(p.pendingWeapon, pistol);
  EXPECT_EQ(p.weaponTakeOutPending, 1);
  EXPECT_EQ(p.weaponPutAwayPending, 0) << "nothing held: only the take-out";
  p.EquipWeapon(pistol);
  p.OnItemPickedUp(vek.Give(2));
  EXPECT_EQ(p.ammo[1], 999) << "unlimited stays";
  EXPECT_EQ(p.weaponPutAwayPending, 1);
}

TEST(PlayerVekWeaponTest, NoSpreadWithoutHeldFire) {
  for (const ni::NiPoint3& d : {ni::NiPoint3{1.0f, 0.0f, 0.0f}, ni::NiPoint3{0.6f, 0.0f, 0.8f},
                                ni::NiPoint3{0.0f, 0.6f, 0.8f}}) {
    const ni::NiMatrix3 frame = Player::SpreadShotFrame(d, 0.0f);
    EXPECT_NEAR(frame.GetColumn(0).x, d.x, 1e-6f);
    EXPECT_NEAR(frame.GetColumn(0).y, d.y, 1e-6f);
    EXPECT_NEAR(frame.GetColumn(0).z, d.z, 1e-6f);
  }
  float widest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const ni::NiMatrix3 frame = Player::SpreadShotFrame({1.0f, 0.0f, 0.0f}, 3.0f);
    widest = std::max(widest, static_cast<float>(std::acos(std::clamp(frame.GetColumn(0).x, -1.0f, 1.0f))));
  }
  EXPECT_GT(widest, 0.05f);
  EXPECT_LT(widest, 0.18f);
}

}  // namespace
}  // namespace zov::game
