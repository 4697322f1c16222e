/*
 * Mounts a cannon on guns found by name and checks its aim, shots, ammo, sounds and camera.
 * CannonRig builds a level whose room holds four gun nodes; Activate picks one of them, and each
 * Cannon::Update then turns the gun by the player's moveInput and shoots while the attack control
 * is held. Results are read from the cannon's fields, the level's object list and the log of the
 * recording sound. The tests call Update themselves, one tick a call, except the last, which runs
 * whole ticks with the player in charge of the cannon.
 */
#include "characters/Cannon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "characters/RideShared.h"
#include "effects/EffectDefs.h"
#include "effects/ProjectileDef.h"
#include "scene/NiRoom.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/RideFixtures.h"
#include "world/DefLibrary.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Krosso beside a room of the current stage that holds the guns "Gun_KA" and "Gun_KA1"
// (with muzzles), "Gun" (without) and "Gun_2" (with).
struct CannonRig {
  // The level gets its defs and sound before the Cannon is made: a cannon built on a level without
  // a def library has no laserDef.
  CannonRig() : combat("krosso") {
    combat.level.Defs = &defs;
    combat.level.Sound = &sound;
    Stage* stage = combat.level.CreateStage("StageA");
    room = ni::NiNew<ni::NiRoom>();
    stage->FilledRooms.emplace_back(room);
    for (const auto& [name, muzzles] : {std::pair{"Gun_KA", true}, {"Gun_KA1", true}, {"Gun", false}, {"Gun_2", true}}) {
      ni::NiPointer<ni::NiNode> gun = fixtures::MakeGunNode(name, muzzles);
      // The camera position expected in the mounting test, 10 in x, comes from this offset.
      gun->local.translation = {10.0f, 0.0f, 0.0f};
      room->AttachChild(gun.Get());
    }
    // Runs once all guns are attached, to carry their local offsets into the world transforms.
    room->UpdateDownward(0.0f, true);
    cannon = std::make_unique<Cannon>(&combat.level, combat.player);
    combat.player->pad = &combat.pad;
  }
  // The lasers the cannon spawned so far.
  int Lasers() const {
    // Walks the level's object list from its start and compares instance names; an object may have
    // none, hence the null check. Callers take the count before and after an Update, and the
    // difference is what that Update spawned.
    int count = 0;
    for (GameObject* o = combat.level.NextObject(nullptr); o != nullptr; o = combat.level.NextObject(o)) {
      if (o->InstanceName && *o->InstanceName == "Cannon-Laser") ++count;
    }
    return count;
  }
  // The gun's shot sounds played (the lasers play their own).
  int SoundsPlayed() const {
    // A gunSound of 0 means the mounted gun has no shot sound of its own, so the shot is looked
    // for under the common one.
    const std::uint32_t shot = cannon->gunSound != 0 ? cannon->gunSound : cannon->fallbackSound;
    // Whole entries are compared, so "play on 1" does not count "play on 12".
    return static_cast<int>(std::count(sound.log.begin(), sound.log.end(), "play on " + std::to_string(shot)));
  }
  void Fire(bool held) { combat.PressControl(test::kAttack0, held ? 1.0f : 0.0f); }
  // Writes the player's input directly, which lasts as long as only Cannon::Update is called. It
  // stays set until the next Aim.
  void Aim(float x, float y) {
    combat.player->moveInput.x = x;
    combat.player->moveInput.y = y;
  }

  // The level keeps pointers to defs and sound, so both are declared before combat and outlive it.
  // The cannon comes last and is destroyed first, while its level and player still exist.
  DefLibrary defs;
  fixtures::RecordingGameSound sound;
  test::CombatRig combat;
  ni::NiPointer<ni::NiRoom> room;
  std::unique_ptr<Cannon> cannon;
};

TEST(CannonTest, MakesItsLaserDefsWithTheirTrails) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  ASSERT_NE(cannon.laserDef, nullptr);
  ASSERT_NE(cannon.shieldDef, nullptr);
  EXPECT_EQ(cannon.laserDef->LaserDamage, 25.0f);
  EXPECT_EQ(cannon.shieldDef->LaserDamage, 20000.0f);
  EXPECT_EQ(cannon.shieldDef->Colour[1], 1.0f);
  ASSERT_NE(cannon.laserDef->TrailEffect, nullptr);
  EXPECT_EQ(cannon.laserDef->TrailEffect->Name, "Cannon_Laser_Trail");
  ASSERT_NE(cannon.shieldDef->Ripple, nullptr);
  EXPECT_EQ(rig.defs.Find("Ripple_CannonLaser"), static_cast<Def*>(cannon.shieldDef->Ripple));
  // Without a def library the cannon has none and never fires.
  test::CombatRig bare("krosso");
  Cannon unarmed(&bare.level, bare.player);
  EXPECT_EQ(unarmed.laserDef, nullptr);
}

TEST(CannonTest, MountsByExactNameAndHidesTheGunner) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  // The first name differs from "Gun_KA" only in case and must not match. The cast lets the list
  // deduce const char* for all three elements.
  for (const char* name : {"gun_ka", "Nothing", static_cast<const char*>(nullptr)}) {
    cannon.Activate(name);
    EXPECT_FALSE(cannon.IsMounted()) << (name != nullptr ? name : "null");
  }
  cannon.Activate("Gun_KA");
  ASSERT_TRUE(cannon.IsMounted());
  // The two muzzle names differ in case, "fire_1" against "Fire_2".
  EXPECT_EQ(cannon.fireNodes[0]->name, "Gun_KAfire_1");
  EXPECT_EQ(cannon.fireNodes[1]->name, "Gun_KAFire_2");
  EXPECT_NE(rig.combat.player->Node->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(rig.combat.level.CameraRef->GetMode(), Camera::kStatic);
  // The camera sits 2.5 up and 3.25 back in the gun's frame.
  EXPECT_EQ(rig.combat.level.CameraRef->GetPosition(), (ni::NiPoint3{10.0f, 2.5f, -3.25f}));
  cannon.Deactivate();
  EXPECT_FALSE(cannon.IsMounted());
  EXPECT_EQ(rig.combat.player->Node->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(rig.combat.level.CameraRef->GetMode(), Camera::kChase);
  // The gun colours.
  cannon.Activate("Gun_2");
  EXPECT_EQ(cannon.laserColor[1], 1.0f);
  cannon.Activate("Gun");
  EXPECT_EQ(cannon.laserColor[1], 0.25f);
}

TEST(CannonTest, VolleysEveryThreeTenthsUntilTheShotsRunOut) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  cannon.SetAmmo(2);
  cannon.Activate("Gun_KA");
  rig.Fire(true);
  std::vector<int> volleys;
  // At 60 ticks a second, 0.3 s is 18 ticks, so 120 ticks leave time for seven volleys. Only two
  // may come, because the shots run out with the control still held.
  for (int tick = 0; tick < 120; ++tick) {
    const int before = rig.Lasers();
    cannon.Update();
    if (rig.Lasers() != before) {
      // A volley costs one shot but spawns two lasers: two shots give four lasers here.
      EXPECT_EQ(rig.Lasers() - before, 2) << "one laser from each muzzle";
      volleys.push_back(tick);
    }
  }
  ASSERT_EQ(volleys.size(), 2u);
  EXPECT_EQ(volleys[0], 0);
  EXPECT_NEAR(volleys[1] - volleys[0], 18, 1) << "0.3 s apart";
  EXPECT_EQ(cannon.GetAmmo(), 0);
  EXPECT_EQ(rig.SoundsPlayed(), 2);
  // The pad rumbles hardest right after a shot and falls quiet as the timer runs out.
  EXPECT_EQ(rig.combat.pad.motorLow, 0.0f);
}

TEST(CannonTest, AimClampsAndRecoilGoesPastTheClampUntilTheNextAim) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  cannon.Activate("Gun_KA");
  rig.Aim(1.0f, 1.0f);
  for (int tick = 0; tick < 600; ++tick) cannon.Update();
  EXPECT_EQ(cannon.yaw, Cannon::kMaxYaw);
  EXPECT_EQ(cannon.pitch, Cannon::kMaxPitch);
  // The stick is still pushed to the limit. Recoil is added after the clamp, so this Update ends
  // above kMaxPitch by kRecoil; the next one clamps again, and falls within the 0.3 s in which no
  // new shot adds recoil.
  rig.Fire(true);
  cannon.Update();
  EXPECT_FLOAT_EQ(cannon.pitch, Cannon::kMaxPitch + Cannon::kRecoil);
  cannon.Update();
  EXPECT_EQ(cannon.pitch, Cannon::kMaxPitch);
  rig.Aim(-1.0f, -1.0f);
  rig.Fire(false);
  // Twice the ticks of the first run, as the yaw has to cross the full range from one limit to the
  // other. The control was released first, so that no recoil lifts the pitch off its minimum.
  for (int tick = 0; tick < 1200; ++tick) cannon.Update();
  EXPECT_EQ(cannon.yaw, -Cannon::kMaxYaw);
  EXPECT_EQ(cannon.pitch, Cannon::kMinPitch);
  // The turning gun shows the aim on its rest rotation.
  const ni::NiMatrix3 expected = RotationY(-Cannon::kMaxYaw) * RotationX(Cannon::kMinPitch);
  const ni::NiMatrix3& actual = cannon.gunNode->local.rotation;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << r << c;
  }
}

TEST(CannonTest, EachTurningGunKeepsItsOwnAim) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  cannon.Activate("Gun_KA");
  rig.Aim(1.0f, 0.0f);
  for (int tick = 0; tick < 30; ++tick) cannon.Update();
  const float aimed = cannon.yaw;
  ASSERT_GT(aimed, 0.2f);
  cannon.Activate("Gun_KA1");  // dismounts "Gun_KA" first
  EXPECT_EQ(cannon.yaw, 0.0f);
  rig.Aim(-1.0f, 0.0f);
  // The second gun turns the other way and for longer, so a mixed-up aim would show in both sign
  // and size.
  for (int tick = 0; tick < 50; ++tick) cannon.Update();
  cannon.Deactivate();
  cannon.Activate("Gun_KA");
  // Compared exactly: no tick ran since the mount, so the stored aim has to come back unchanged.
  EXPECT_EQ(cannon.yaw, aimed);
  cannon.Activate("Gun_KA1");
  EXPECT_LT(cannon.yaw, -0.3f);
}

TEST(CannonTest, ShotsWithoutProjectiles) {
  // The first two cases shoot without a laser, and the third shows that the same steps do spawn
  // two when kind and muzzles allow it. All else a shot does must be the same in each case.
  struct Case {
    const char* what;
    const char* gun;
    int kind;
    int lasers;
  };
  for (const Case& c : {Case{"kind 2 shoots nothing", "Gun_2", 2, 0}, Case{"a gun without muzzles", "Gun", 0, 0},
                        Case{"the shield breaker", "Gun_2", 1, 2}}) {
    SCOPED_TRACE(c.what);
    CannonRig rig;
    Cannon& cannon = *rig.cannon;
    cannon.SetActiveAmmo(c.kind);
    cannon.SetAmmo(5);
    cannon.Activate(c.gun);
    rig.Fire(true);
    cannon.Update();
    EXPECT_EQ(rig.Lasers(), c.lasers);
    EXPECT_EQ(cannon.GetAmmo(), 4) << "the shot counts";
    EXPECT_FLOAT_EQ(cannon.pitch, Cannon::kRecoil);
    EXPECT_TRUE(rig.combat.level.CameraRef->IsShaking());
    EXPECT_EQ(rig.SoundsPlayed(), 1);
  }
}

TEST(CannonTest, TheCommonShotSoundLoadsOnce) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  cannon.Activate("Gun");
  rig.Fire(true);
  // Shots 18 ticks apart fall on ticks 0, 18, 36, 54 and 72, so the sound is wanted several times
  // but may be loaded just once.
  for (int tick = 0; tick < 80; ++tick) cannon.Update();
  EXPECT_EQ(std::count(rig.sound.log.begin(), rig.sound.log.end(), "load sounds/weapons/laser shotgun fire 2.wav"), 1);
  EXPECT_GE(rig.SoundsPlayed(), 4);
}

// The samples played on the gun from log entry `from` on, by the name they were loaded with.
std::vector<std::string> GunSoundsPlayed(const fixtures::RecordingGameSound& sound, std::size_t from) {
  std::vector<std::string> loaded, played;
  for (std::size_t i = 0; i < sound.log.size(); ++i) {
    const std::string& entry = sound.log[i];
    // Loads are gathered from the whole log, also before `from`, because handles are matched by
    // load order: "play on 2" names the second sample loaded.
    if (entry.rfind("load ", 0) == 0) loaded.push_back(entry.substr(5));
    // "play on target ..." shares the prefix "play on " but has no number at that place, on which
    // std::stoul would throw.
    if (i < from || entry.rfind("play on ", 0) != 0 || entry.rfind("play on target ", 0) == 0) continue;
    const std::size_t handle = std::stoul(entry.substr(8));
    played.push_back(handle >= 1 && handle <= loaded.size() ? loaded[handle - 1] : "?");
  }
  return played;
}

// A mount starts as a fresh cannon's mount of that gun does: after a turning gun with a shot
// sound of its own was aimed and left, "Gun_2" fires the common sound and starts unaimed.
TEST(CannonTest, AGunMountedAfterATurningGunStartsAsOnAFreshCannon) {
  struct Mounted {
    float pitch, yaw;
    std::vector<std::string> sounds;
  };
  auto mountAndFire = [](CannonRig& rig) {
    rig.cannon->Activate("Gun_2");
    // The aim is copied before the shot, whose recoil changes the pitch.
    Mounted m{rig.cannon->pitch, rig.cannon->yaw, {}};
    const std::size_t from = rig.sound.log.size();
    rig.Fire(true);
    rig.cannon->Update();
    m.sounds = GunSoundsPlayed(rig.sound, from);
    return m;
  };
  CannonRig fresh;
  const Mounted expected = mountAndFire(fresh);
  // Guards the comparison below, which two empty lists would also pass.
  ASSERT_NE(std::find(expected.sounds.begin(), expected.sounds.end(), "sounds/weapons/laser shotgun fire 2.wav"),
            expected.sounds.end());

  CannonRig reused;
  reused.cannon->Activate("Gun_KA");
  reused.Aim(1.0f, 1.0f);
  for (int tick = 0; tick < 30; ++tick) reused.cannon->Update();
  // Centres the stick, so that the Update that fires "Gun_2" sees the same input as on the fresh
  // rig.
  reused.Aim(0.0f, 0.0f);
  reused.cannon->Deactivate();
  const Mounted got = mountAndFire(reused);
  EXPECT_EQ(got.sounds, expected.sounds);
  EXPECT_EQ(got.pitch, expected.pitch);
  EXPECT_EQ(got.yaw, expected.yaw);
  // The turning gun still finds its own aim.
  reused.cannon->Activate("Gun_KA");
  EXPECT_GT(reused.cannon->yaw, 0.2f);
}

TEST(CannonTest, AmmoAndKindSetters) {
  CannonRig rig;
  Cannon& cannon = *rig.cannon;
  // -1 is kept as it is, and anything lower becomes -1: -5 gives -1.
  for (const auto& [set, got] : {std::pair{7, 7}, {-1, -1}, {-5, -1}, {0, 0}}) {
    cannon.SetAmmo(set);
    EXPECT_EQ(cannon.GetAmmo(), got) << set;
  }
  // The order matters: a kind outside 0 to 2 is refused and leaves the one before, so 3 and -1
  // both still give 1.
  for (const auto& [set, got] : {std::pair{1, 1}, {3, 1}, {-1, 1}, {2, 2}, {0, 0}}) {
    cannon.SetActiveAmmo(set);
    EXPECT_EQ(cannon.GetActiveAmmo(), got) << set;
  }
}

TEST(CannonTest, TheMannedGunTakesThePadControls) {
  CannonRig rig;
  Player& player = *rig.combat.player;
  // After release() the rig's own pointer is null, so helpers that read it, such as SoundsPlayed,
  // can't be used from here on.
  player.cannon = rig.cannon.release();  // the player deletes it
  player.cannon->Activate("Gun_KA");
  rig.combat.pad.sticks[0].x = 1.0f;
  const ni::NiPoint3 before = player.GetTranslate();
  // The stick goes through the player's tick here instead of being written to moveInput, which
  // shows that the player passes it on.
  rig.combat.Ticks(20);
  EXPECT_GT(player.cannon->yaw, 0.1f) << "the stick aims the gun";
  EXPECT_EQ(player.moveInput, (ni::NiPoint3{})) << "and does not walk";
  EXPECT_NEAR(player.GetTranslate().x, before.x, 1e-3f);
  EXPECT_FALSE(player.MayChatter());
}

}  // namespace
}  // namespace zov::game
