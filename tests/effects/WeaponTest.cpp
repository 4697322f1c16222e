#include "effects/Weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Player.h"
#include "effects/EmitterDef.h"
#include "effects/FlareDef.h"
#include "effects/Laser.h"
#include "effects/ProjectileDef.h"
#include "effects/RailLaser.h"
#include "tests/fixtures/StandInPlayer.h"
#include "world/Stage.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kFire = 11, kChargedFire = 12, kClick = 13;

struct WeaponLevel : test::EffectsTestLevel {
  WeaponLevel() {
    TickLength = 1.0f / 60.0f;
    level.Player = &player;
  }
  WeaponDef* MakeDef(int kind, const char* row = "Pistol") {
    auto def = std::make_unique<WeaponDef>(std::string("Weapon") + std::to_string(kind));
    def->WeaponKind = kind;
    const WeaponTableRow* table = FindWeaponRow(row);
    std::string* names[] = {&def->IdleAnimation,        &def->Attack1Animation,     &def->Attack2Animation,
                            &def->MoveAttack1Animation, &def->MoveAttack2Animation, &def->TakeoutAnimation,
                            &def->PutawayAnimation};
    for (int i = 0; i < 7; ++i) *names[i] = table->animations[i];
    def->FireSound = kFire;
    def->AltFireSound = kChargedFire;
    def->EmptySound = kClick;
    return static_cast<WeaponDef*>(library.Add(std::move(def)));
  }
  // A weapon in the player's hands.
  Weapon* Carried(int kind) {
    return static_cast<Weapon*>(MakeDef(kind)->Spawn(level, player.GetInventory(), {}, ni::NiMatrix3(), "gun"));
  }
  std::vector<Laser*> Shots() {
    std::vector<Laser*> shots;
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      if (auto* laser = dynamic_cast<Laser*>(o)) shots.push_back(laser);
    }
    return shots;
  }
  int Played(std::uint32_t sample) const {
    int n = 0;
    for (const std::string& line : sound.log) {
      if (line == "play at " + std::to_string(sample) || line == "play " + std::to_string(sample)) ++n;
    }
    return n;
  }
  void Fire(Weapon* weapon, int charged, float charge) { weapon->Fire(muzzle, ni::NiMatrix3(), charged, charge); }

  fixtures::StandInPlayer player;
  ni::NiPoint3 muzzle{1, 2, 3};
};

bool ColourIs(const LaserDef* def, float r, float g, float b) {
  return def->Colour[0] == r && def->Colour[1] == g && def->Colour[2] == b;
}

TEST(WeaponTest, ChargedPistolSpendsTheShotsTheChargeBuysAndPaintsByThem) {
  WeaponLevel level;
  Weapon* pistol = level.Carried(Weapon::kPistol);
  ASSERT_NE(pistol->chargedLaser, nullptr);
  struct Case {
    int ammo;
    float charge;
    int left;
    float r, g, b;
  };
  for (const Case& c : {Case{20, 4.0f, 11, 1, 0, 0}, Case{3, 4.0f, 0, 1, 1, 0}, Case{20, 0.0f, 19, 0, 0, 1},
                        Case{20, 2.0f, 15, 1, 1, 1}}) {
    level.player.SetAmmo(0, c.ammo);
    level.Fire(pistol, 1, c.charge);
    const int spent = c.ammo - c.left;
    EXPECT_EQ(level.player.GetAmmo(0), c.left) << c.ammo << " at " << c.charge;
    EXPECT_TRUE(ColourIs(pistol->chargedLaser, c.r, c.g, c.b)) << spent;
    Laser* shot = level.Shots().back();
    EXPECT_EQ(*shot->InstanceName, "Pistol-LaserCharge");
    EXPECT_FLOAT_EQ(shot->damage, static_cast<float>(spent) * 0.8f * 25.0f);
    EXPECT_EQ(shot->shooter, &level.player);
  }
  EXPECT_EQ(level.Played(kChargedFire), 4);

  level.player.SetAmmo(0, 0);
  level.Fire(pistol, 0, 0.0f);
  EXPECT_EQ(level.Played(kClick), 1);
  EXPECT_EQ(level.Shots().size(), 4u);
}

TEST(WeaponTest, RailgunAndMachineGunShotsByChargeAndAmmo) {
  WeaponLevel level;
  Weapon* rail = level.Carried(Weapon::kRailgun);
  Weapon* tommy = level.Carried(Weapon::kMachineGun);
  ASSERT_NE(tommy->primaryLaser, nullptr);
  ASSERT_TRUE(ColourIs(tommy->primaryLaser, 1, 0, 0)) << "made red";
  struct Case {
    const char* what;
    Weapon* weapon;
    int ammo;
    int charged;
    float charge;
    const char* shot;  // null: nothing spawned
    int left;
    float damage;
    std::uint32_t sound;  // 0: silent
    bool pitched;
    float r, g, b;  // the colour of the fired definition; r < 0: not checked
  };
  const Case cases[] = {
      {"rail", rail, 5, 0, 0.0f, "RailLaser", 4, 300.0f, kFire, false, -1, 0, 0},
      {"rail charged", rail, 10, 1, 1.0f, "RailLaserCharge", 7, 900.0f, kChargedFire, false, -1, 0, 0},
      {"rail charged beyond the ammo", rail, 5, 1, 4.0f, "RailLaserCharge", 0, 1500.0f, kChargedFire, false, -1, 0, 0},
      {"rail empty", rail, 0, 0, 0.0f, nullptr, 0, 0.0f, kClick, false, -1, 0, 0},
      {"rail empty charged", rail, 0, 1, 2.0f, nullptr, 0, 0.0f, kClick, false, -1, 0, 0},
      {"tommy", tommy, 5, 0, 0.0f, "Tommy-Laser", 4, 20.0f, kFire, true, 0, 0, 1},
      {"tommy charged", tommy, 20, 1, 2.0f, "Tommy-Laser2", 15, 300.0f, kChargedFire, true, 1, 1, 1},
      {"tommy charged less", tommy, 20, 1, 0.5f, "Tommy-Laser2", 18, 120.0f, kChargedFire, true, 1, 1, 0},
      {"tommy empty", tommy, 0, 0, 0.0f, nullptr, 0, 0.0f, 0, false, -1, 0, 0},
      {"tommy empty charged", tommy, 0, 1, 2.0f, nullptr, 0, 0.0f, 0, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    level.sound.log.clear();
    level.sound.pitches.clear();
    const int slot = c.weapon == rail ? 2 : 3;
    level.player.SetAmmo(slot, c.ammo);
    const std::size_t before = level.Shots().size();
    level.Fire(c.weapon, c.charged, c.charge);
    EXPECT_EQ(level.player.GetAmmo(slot), c.left);
    const std::vector<Laser*> shots = level.Shots();
    if (c.shot == nullptr) {
      EXPECT_EQ(shots.size(), before);
    } else {
      ASSERT_EQ(shots.size(), before + 1);
      Laser* shot = shots.back();
      EXPECT_EQ(*shot->InstanceName, c.shot);
      EXPECT_FLOAT_EQ(shot->damage, c.damage);
      EXPECT_EQ(shot->shooter, &level.player);
      EXPECT_EQ(dynamic_cast<RailLaser*>(shot) != nullptr, c.weapon == rail);
    }
    for (std::uint32_t sample : {kFire, kChargedFire, kClick}) {
      EXPECT_EQ(level.Played(sample), sample == c.sound ? 1 : 0) << sample;
    }
    if (c.pitched) {
      ASSERT_EQ(level.sound.pitches.size(), 1u);
      EXPECT_EQ(level.sound.pitches[0], (std::pair<std::uint32_t, float>{level.sound.lastVoice, 0.75f}));
    } else {
      EXPECT_TRUE(level.sound.pitches.empty());
    }
    if (c.r >= 0.0f) {
      const LaserDef* fired = c.charged != 0 ? c.weapon->chargedLaser : c.weapon->primaryLaser;
      EXPECT_TRUE(ColourIs(fired, c.r, c.g, c.b));
    }
  }
}

TEST(WeaponTest, ShotgunShellsByChargeAndAmmo) {
  WeaponLevel level;
  Weapon* shotgun = level.Carried(Weapon::kShotgun);
  // Four shells: uncharged does nothing at all, charged clicks.
  level.player.SetAmmo(1, 4);
  level.Fire(shotgun, 0, 0.0f);
  EXPECT_TRUE(level.sound.log.empty());
  EXPECT_EQ(level.player.GetAmmo(1), 4);
  level.Fire(shotgun, 1, 1.0f);
  EXPECT_EQ(level.Played(kClick), 1);
  EXPECT_TRUE(level.Shots().empty());

  struct Case {
    int ammo;
    float charge;
    int spent;
  };
  // int(q x 5) mod 6 picks 5 to 30 shells, held to the ammo.
  for (const Case& c : {Case{40, 1.0f, 30}, Case{20, 1.0f, 20}, Case{40, 1.2f, 5}, Case{40, 0.4f, 15}}) {
    level.player.SetAmmo(1, c.ammo);
    const std::size_t before = level.Shots().size();
    level.Fire(shotgun, 1, c.charge);
    EXPECT_EQ(level.player.GetAmmo(1), c.ammo - c.spent) << c.charge;
    const std::vector<Laser*> shots = level.Shots();
    ASSERT_EQ(shots.size(), before + 9);
    EXPECT_FLOAT_EQ(shots.back()->damage, static_cast<float>(c.spent) * 3.0f);
  }
  EXPECT_EQ(shotgun->stateTimer, 1.0f);
}

TEST(WeaponTest, PelletsFollowTheRandomDrawsInOrder) {
  WeaponLevel level;
  Weapon* shotgun = level.Carried(Weapon::kShotgun);
  level.player.SetAmmo(1, 50);
  SeedRandom(77);
  const ni::NiMatrix3 aim = [] {
    ni::NiMatrix3 m;
    ni::NiMatrix3::FromAxisAngle(m, 0.5f, 0, 1, 0);
    return m;
  }();
  shotgun->Fire(level.muzzle, aim, 0, 0.0f);
  EXPECT_EQ(level.player.GetAmmo(1), 45);
  const std::vector<Laser*> shots = level.Shots();
  ASSERT_EQ(shots.size(), 9u);

  SeedRandom(77);
  const auto draw = [] { return 2.0f * static_cast<float>(Random()) / 32767.0f - 1.0f; };
  for (Laser* shot : shots) {
    const float a1 = draw() * 0.09f;
    const float a2 = draw() * 0.09f;
    const float speed = 80.0f + 20.0f * draw();
    // Ry(a1) x aim x Rz(a2): its first column is the pellet's flight direction.
    ni::NiMatrix3 ry, rz;
    ry.m[0][0] = std::cos(a1), ry.m[0][1] = 0, ry.m[0][2] = -std::sin(a1);
    ry.m[1][0] = 0, ry.m[1][1] = 1, ry.m[1][2] = 0;
    ry.m[2][0] = std::sin(a1), ry.m[2][1] = 0, ry.m[2][2] = std::cos(a1);
    rz.m[0][0] = std::cos(a2), rz.m[0][1] = std::sin(a2), rz.m[0][2] = 0;
    rz.m[1][0] = -std::sin(a2), rz.m[1][1] = std::cos(a2), rz.m[1][2] = 0;
    rz.m[2][0] = 0, rz.m[2][1] = 0, rz.m[2][2] = 1;
    const ni::NiPoint3 expected = (ry * aim * rz).GetColumn(0);
    EXPECT_NEAR(shot->direction.x, expected.x, 1e-5f);
    EXPECT_NEAR(shot->direction.y, expected.y, 1e-5f);
    EXPECT_NEAR(shot->direction.z, expected.z, 1e-5f);
    EXPECT_FLOAT_EQ(shot->speed, speed);
    EXPECT_FLOAT_EQ(shot->damage, 7.5f);
    const ni::NiPoint3 start = level.muzzle + aim.GetColumn(2) * 0.15f;
    EXPECT_NEAR(shot->start.x, start.x, 1e-5f);
    EXPECT_NEAR(shot->start.z, start.z, 1e-5f);
  }
  EXPECT_EQ(shotgun->barrelToggle, 1);
}

TEST(WeaponTest, StatesQueueBehindTheTimer) {
  WeaponLevel level;
  Weapon* pistol = level.Carried(Weapon::kPistol);
  EXPECT_EQ(pistol->state, Weapon::kPutAway);
  EXPECT_FALSE(pistol->PutAway());
  EXPECT_TRUE(pistol->TakeOut());
  EXPECT_EQ(pistol->state, Weapon::kTakingOut);
  EXPECT_FALSE(pistol->TakeOut());
  GameObject* object = pistol;
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(test::EffectsTestLevel::Tick(object));
  EXPECT_EQ(pistol->state, Weapon::kReady);

  // A take-out asked for while putting away waits for the timer, passing through 0.
  EXPECT_TRUE(pistol->PutAway());
  EXPECT_TRUE(level.sound.log.empty()) << "no weapon has a take-out sound";
  EXPECT_TRUE(pistol->TakeOut());
  EXPECT_EQ(pistol->state, Weapon::kPuttingAway);
  EXPECT_EQ(pistol->nextState, Weapon::kTakingOut);
  std::vector<int> states;
  for (int i = 0; i < 61; ++i) {
    test::EffectsTestLevel::Tick(object);
    if (states.empty() || states.back() != pistol->state) states.push_back(pistol->state);
  }
  EXPECT_EQ(states, (std::vector<int>{Weapon::kPuttingAway, Weapon::kTakingOut}));
  EXPECT_EQ(pistol->stateTimer > 0.0f, true);
}

TEST(WeaponTest, FireRequestNeedsAReadyWeaponAndCoolsDown) {
  WeaponLevel level;
  Weapon* pistol = level.Carried(Weapon::kPistol);
  level.player.SetAmmo(0, 5);
  EXPECT_FALSE(pistol->FireRequest(0)) << "not taken out";
  pistol->state = Weapon::kReady;
  EXPECT_TRUE(pistol->FireRequest(0));
  EXPECT_EQ(pistol->state, Weapon::kFiring);
  EXPECT_EQ(level.player.GetAmmo(0), 4);
  GameObject* object = pistol;
  for (int i = 0; i < 7; ++i) test::EffectsTestLevel::Tick(object);
  EXPECT_EQ(pistol->state, Weapon::kReady) << "0.1 s cooldown";
}

TEST(WeaponTest, AnimationNamesBySlot) {
  WeaponLevel level;
  Weapon* pistol = level.Carried(Weapon::kPistol);
  EXPECT_STREQ(pistol->GetAnimationName(0), "pistol_idle");
  EXPECT_STREQ(pistol->GetAnimationName(6), "pistol_putaway");
  EXPECT_EQ(pistol->GetAnimationName(7), nullptr);
  EXPECT_EQ(pistol->GetAnimationName(-1), nullptr);
  pistol->GetWeaponDef().IdleAnimation.clear();
  EXPECT_EQ(pistol->GetAnimationName(0), nullptr);
}

TEST(WeaponTest, TheHeldModelsTipIsTheMuzzle) {
  WeaponLevel level;
  WeaponDef* def = level.MakeDef(Weapon::kPistol);
  def->HeldModel = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiNode> tip = ni::NiNew<ni::NiNode>();
  tip->name = "tip";
  tip->local.translation = {0, 0, 2};
  def->HeldModel->AttachChild(tip.Get());
  auto* bare = static_cast<Weapon*>(level.MakeDef(Weapon::kPistol)->Spawn(level.level, level.player.GetInventory(),
                                                                         {}, ni::NiMatrix3(), "bare"));
  EXPECT_EQ(bare->GetTipPosition(), (ni::NiPoint3{0, 0, 0}));
  EXPECT_EQ(bare->GetTipRotation().m[0][0], 0.0f);

  auto* pistol =
      static_cast<Weapon*>(def->Spawn(level.level, level.player.GetInventory(), {}, ni::NiMatrix3(), "gun"));
  ASSERT_TRUE(pistol->heldModel);
  EXPECT_NE(pistol->heldModel.Get(), def->HeldModel.Get()) << "a clone";
  EXPECT_EQ(pistol->heldModel->flags & ni::NiAVObject::kAppCulled, 0) << "shown in the hand";
  pistol->Node->local.translation = {5, 6, 7};
  EXPECT_EQ(pistol->GetTipPosition(), (ni::NiPoint3{5, 6, 9}));
  EXPECT_EQ(pistol->GetTipRotation(), ni::NiMatrix3::Identity());

  // A weapon lying in a stage shows its pickup model and hides the held one.
  def->Model = ni::NiNew<ni::NiNode>();
  Stage* stage = level.level.CreateStage("Yard");
  auto* lying = static_cast<Weapon*>(def->Spawn(level.level, stage, {}, ni::NiMatrix3(), "lying"));
  ASSERT_TRUE(lying->pickupModel);
  EXPECT_EQ(lying->state, Weapon::kLying);
  EXPECT_NE(lying->heldModel->flags & ni::NiAVObject::kAppCulled, 0);
  lying->SetOwner(level.player.GetInventory());
  EXPECT_EQ(lying->pickupModel, nullptr) << "released when it leaves the stage";
  EXPECT_EQ(lying->heldModel->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(lying->state, Weapon::kPutAway);
}

TEST(WeaponTest, WeaponsOfAKindShareTheirDefinitions) {
  WeaponLevel level;
  Weapon* first = level.Carried(Weapon::kPistol);
  const std::size_t size = level.library.Defs.size();
  for (int i = 0; i < 5; ++i) {
    Weapon* again = level.Carried(Weapon::kPistol);
    EXPECT_EQ(again->primaryLaser, first->primaryLaser);
    EXPECT_EQ(again->chargedLaser, first->chargedLaser);
    EXPECT_EQ(again->muzzleFlare, first->muzzleFlare);
  }
  EXPECT_EQ(level.library.Defs.size(), size + 5) << "only the weapon defs were added";
  EXPECT_NE(first->primaryLaser, first->chargedLaser);
  EXPECT_FLOAT_EQ(first->primaryLaser->BeamRadius, 1.1f);
  EXPECT_FLOAT_EQ(first->chargedLaser->BeamRadius, 2.0f);
  EXPECT_NE(first->chargedLaser->Ripple, nullptr);
  EXPECT_EQ(first->primaryLaser->Ripple, nullptr);

  Weapon* shotgun = level.Carried(Weapon::kShotgun);
  ASSERT_NE(shotgun->muzzleParticles[0], nullptr);
  EXPECT_NE(shotgun->muzzleParticles[0], shotgun->muzzleParticles[1]);
  EXPECT_EQ(shotgun->muzzleParticles[0]->Name, "Particles");
  EXPECT_EQ(shotgun->primaryLaser->Range, 200.0f);
  Weapon* rail = level.Carried(Weapon::kRailgun);
  EXPECT_EQ(rail->primaryLaser->GetTypeName(), "RailDef");
  EXPECT_EQ(rail->ammoSlot, 2);
  Weapon* hammer = level.Carried(Weapon::kHammer);
  EXPECT_EQ(hammer->ammoSlot, -1);
  EXPECT_EQ(hammer->primaryLaser, nullptr);
}

TEST(WeaponTest, WithoutHolderOrDefinitionsNothingIsSpawnedAndItIsSaidOnce) {
  WeaponLevel level;
  WeaponDef* def = level.MakeDef(Weapon::kPistol);
  auto* lying = static_cast<Weapon*>(def->Spawn(level.level, &level.level, {}, ni::NiMatrix3(), "gun"));
  testing::internal::CaptureStderr();
  lying->Fire(level.muzzle, ni::NiMatrix3(), 0, 0.0f);
  lying->Fire(level.muzzle, ni::NiMatrix3(), 1, 2.0f);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(level.Shots().empty());
  EXPECT_TRUE(level.sound.log.empty());
  EXPECT_LE(said.find("without a holder"), said.size());
  EXPECT_EQ(said.find("without a holder"), said.rfind("without a holder")) << "once";

  // A level without a definition library (play never has one: the level's loader sets it
  // before anything spawns), so the weapon's guard: it has no shot definitions; firing
  // spends the shot but spawns nothing and says so once.
  level.level.Defs = nullptr;
  Weapon* bare = level.Carried(Weapon::kPistol);
  level.level.Defs = &level.library;
  EXPECT_EQ(bare->primaryLaser, nullptr);
  level.player.SetAmmo(0, 5);
  testing::internal::CaptureStderr();
  level.Fire(bare, 0, 0.0f);
  level.Fire(bare, 1, 3.0f);
  const std::string missing = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(level.Shots().empty());
  EXPECT_EQ(level.player.GetAmmo(0), 0);
  EXPECT_EQ(level.Played(kFire), 1) << "the plain shot's sound does not wait for the spawn";
  EXPECT_EQ(level.Played(kChargedFire), 0);
  EXPECT_EQ(missing.find("no shot definition"), missing.rfind("no shot definition"));
  EXPECT_NE(missing.find("no shot definition"), std::string::npos);
}

}  // namespace
}  // namespace zov::game
