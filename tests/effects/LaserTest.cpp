/*
 * Follows a laser shot from spawn to impact: how its damage falls off, what it leaves behind in
 * flight, and which effects, volumes and bodies it reaches. After some plain arithmetic, the tests
 * set up a LaserLevel, fire a shot and step it, mostly with Frame, then read the outcome from the
 * objects standing in the level or from the volume or character that was hit. Walls have to be
 * loaded before the shot is spawned, volumes and bodies before its first frame. A hit sets done
 * but leaves the laser in place until its next tick, so loops stop on done and can still look at
 * it.
 */
#include "effects/Laser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EffectsTestLevel.h"
#include "HeldShotCases.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/ProjectileDef.h"
#include "effects/RailLaser.h"
#include "effects/Ripple.h"
#include "scene/NiSourceTexture.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CharBody.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

// Hands out pointers into its own vector, so a hit changes the health a test reads back from
// volumes, and the vector must not be resized while a shot may still hold them. Volumes with no
// health left are listed too; passing over them is up to the shot.
class LaserVolumeList : public ScriptTriggers {
 public:
  void ResolveAll() override {}
  void ListHealthVolumes(std::vector<TriggerVolume*>& out) override {
    for (TriggerVolume& volume : volumes) out.push_back(&volume);
  }
  std::vector<TriggerVolume> volumes;
};

// A character that records the damage it deals and takes.
class Gunner : public test::HurtCharacter {
 public:
  using HurtCharacter::HurtCharacter;
  // Notes the amount, then passes it on with this character as the attacker, so a test can check
  // both ends: dealt here and attackers on the victim.
  void DealDamage(Character* target, float amount) override {
    dealt.push_back(amount);
    target->TakeDamage(amount, this);
  }
  std::vector<float> dealt;
};

struct LaserLevel : test::EffectsTestLevel {
  LaserLevel() {
    // The tick counts in the tests rest on this: 20 ticks are a third of a second, 30 are half a
    // second and 60 a whole one.
    TickLength = 1.0f / 60.0f;
    for (const char* name : {"effect_smoke", "effect_generic", "effect_metal", "Shoot_Splash", "Pistol_Impact",
                             "Tank_Impact"}) {
      Make(name);
    }
    def = level.AddLaserDef("Beam");
    // Indexed by a wall's surface class and giving its material id: a wall of class 2 looks up id
    // 4, Lava. A test can thus change what a class stands for without building another wall.
    level.MaterialIds[0] = 2;  // Hard
    level.MaterialIds[1] = 1;  // Metal
    level.MaterialIds[2] = 4;  // Lava
    level.MaterialIds[3] = 7;  // Water
  }
  // With no rotation the shot travels along +x at height 1, so a wall at x = 50 is met at (50, 1,
  // 0). The name is the shot's own, separate from the def's name "Beam", and the choice of impact
  // effect depends on it.
  Laser* Fire(const char* name, ni::NiPoint3 from = {0, 1, 0}) {
    return static_cast<Laser*>(def->Spawn(level, &level, from, ni::NiMatrix3(), name));
  }
  // `ticks` ticks, then one drawn frame; false once the laser is gone.
  static bool Frame(Laser*& laser, int ticks) {
    // The tick works on a separate GameObject pointer, so the caller's pointer has to be cleared
    // by hand when the laser ends; otherwise a test could go on to use a laser that is gone.
    GameObject* object = laser;
    for (int i = 0; i < ticks; ++i) {
      if (!Tick(object)) {
        laser = nullptr;
        return false;
      }
    }
    // Runs once per frame however many ticks came before it, and not at all if one of them ended
    // the laser.
    laser->PostUpdate();
    return true;
  }
  // Where the level's objects of that def stand.
  std::vector<ni::NiPoint3> Spawned(const std::string& defName) {
    std::vector<ni::NiPoint3> at;
    // Passing null asks for the first object, and a null result ends the walk. Tests that need
    // just a count take the size of the list.
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      if (o->DefRef->Name == defName) at.push_back(o->Node->local.translation);
    }
    return at;
  }
  CharacterDef* TargetDef() {
    // The library owns the def; the returned pointer is borrowed and lasts as long as the library
    // keeps it.
    return static_cast<CharacterDef*>(library.Add(std::make_unique<CharacterDef>("Target")));
  }
  LaserDef* def = nullptr;
};

// The x of every point.
std::vector<float> Xs(const std::vector<ni::NiPoint3>& points) {
  std::vector<float> xs;
  for (const ni::NiPoint3& p : points) xs.push_back(p.x);
  return xs;
}

TEST(LaserTest, DamageFallsOffWithDistanceAndEffectsFaceBackAlongTheNormal) {
  struct Case {
    float distance, factor;
  };
  // Full damage up to 30 and 0.3 of it from 200 on, with a straight line between. At 100 that is 1
  // - 0.7 * (100 - 30) / 170 = 0.71176.
  for (const Case& c : {Case{0, 1.0f}, Case{30, 1.0f}, Case{100, 0.71176f}, Case{200, 0.3f}, Case{250, 0.3f}}) {
    EXPECT_NEAR(LaserDamageFactor(c.distance), c.factor, 1e-5f) << c.distance;
  }
  const ni::NiPoint3 d{0.6f, 0.0f, 0.8f};
  // The normal points straight back against the flight, and the effect has to face the same way:
  // (-0.6, 0, -0.8).
  const ni::NiPoint3 e = ImpactDirection(-d, d);
  EXPECT_NEAR(e.x, -0.6f, 1e-6f);
  EXPECT_NEAR(e.z, -0.8f, 1e-6f);
}

// In flight through open space: a "Cannon_" shot leaves its own trail every third of a
// second, any other shot with a trail or the fire-trail flag the level's fire trail every
// half second, each from its first tick.
TEST(LaserTest, TrailsInFlightByShotName) {
  struct Case {
    const char* name;
    const char* def;
    bool ownTrail, fireTrail;
    std::size_t own, fire;  // trails after 50 ticks
  };
  // At 60 ticks a second, 50 ticks see the cannon's trail on ticks 1, 21 and 41, and the fire
  // trail on ticks 1 and 31.
  const Case cases[] = {
      {"a cannon shot leaves its own trail", "Cannon_Beam", true, false, 3, 0},
      {"the fire-trail flag", "Beam", false, true, 0, 2},
      {"another shot's own trail is the fire trail", "Beam", true, false, 0, 2},
      {"no trail", "Beam", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaserLevel level;
    level.Make("effect_firetrail");
    level.Make("effect_smokepuff");
    // The def's name decides which trail is used, since all four shots are spawned under the same
    // name, "Shot".
    LaserDef* def = std::string(c.def) == "Beam" ? level.def : level.level.AddLaserDef(c.def);
    def->TrailEffect = c.ownTrail ? level.library.Find("effect_smokepuff") : nullptr;
    def->FireTrail = c.fireTrail ? 1 : 0;
    auto* laser = static_cast<Laser*>(def->Spawn(level.level, &level.level, {0, 1, 0}, ni::NiMatrix3(), "Shot"));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(LaserLevel::Frame(laser, 1) && laser->done == 0) << i;
    EXPECT_EQ(level.Spawned("effect_smokepuff").size(), c.own);
    EXPECT_EQ(level.Spawned("effect_firetrail").size(), c.fire);
    GameObject* object = laser;
    // Nothing was hit, so no tick has removed the shot; it is deleted before the level it stands
    // in goes out of scope.
    delete object;
  }
}

// In flight a shot with a ripple definition lays a ripple of its colour every tick, and a
// spinning one rolls about its beam at 5 radians a second.
TEST(LaserTest, RipplesEveryTickAndTheRollInFlight) {
  LaserLevel level;
  RippleDef* ripple = CreateRippleDef(level.level, "RippleLaser", "missing.tga", 0.0f);
  ripple->Texture = ni::NiNew<ni::NiSourceTexture>();  // the level has no texture files
  level.def->Ripple = ripple;
  level.def->Spin = 1.0f;
  level.def->Colour[0] = 0.25f;
  Laser* laser = level.Fire("Shot");
  for (int tick = 1; tick <= 10; ++tick) {
    ASSERT_TRUE(LaserLevel::Frame(laser, 1) && laser->done == 0);
    // One ripple is added per tick and none has expired yet, so the count equals the tick number.
    EXPECT_EQ(level.Spawned("RippleLaser").size(), static_cast<std::size_t>(tick));
    const ni::NiMatrix3& roll = laser->model->local.rotation;
    // A roll about x leaves m[0][0] at 1 and puts the cosine and sine in the lower block. After
    // ten ticks Age is about 0.167 s, a roll of about 0.83 radians.
    EXPECT_NEAR(roll.m[1][1], std::cos(5.0f * laser->Age), 1e-5f);
    EXPECT_NEAR(roll.m[1][2], std::sin(5.0f * laser->Age), 1e-5f);
    EXPECT_NEAR(roll.m[0][0], 1.0f, 1e-6f);
  }
  // Guards the checks in the loop: with Age stuck at 0 the roll would be the identity and they
  // would still pass.
  EXPECT_GT(laser->Age, 0.1f);
  EXPECT_FLOAT_EQ(ripple->Colour.r, 0.25f);
  GameObject* object = laser;
  delete object;
}

TEST(LaserTest, TheImpactIsWhereTheLineMetTheLevelWhateverTheStep) {
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(50, 10, 50, -10, -10, 10, 1);  // x = 50, facing the shot, Metal
  auto scene = phys::testing::LoadPhysicsScene(builder);
  // Forty ticks to a frame can carry the shot well past the wall before the frame's work is done,
  // yet the impact has to be at the same point as with single ticks.
  for (int ticks : {1, 40}) {
    LaserLevel level;
    Laser* laser = level.Fire("Pistol-Laser");
    // Already known at spawn, before any tick, which is why the scene is loaded ahead of Fire.
    EXPECT_FLOAT_EQ(laser->hitDistance, 50.0f);
    while (LaserLevel::Frame(laser, ticks) && laser->done == 0) {
    }
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(level.Spawned("effect_metal"), (std::vector<ni::NiPoint3>{{50, 1, 0}})) << ticks;
    EXPECT_EQ(Xs(level.Spawned("effect_smoke")), (std::vector<float>{50}));
    EXPECT_EQ(level.Spawned("effect_generic").size(), 0u);
    const std::vector<ni::NiPoint3> impacts = level.Spawned("Pistol_Impact");
    ASSERT_EQ(impacts.size(), 1u);
    // The impact stands 0.02 in front of the wall, while the metal and smoke effects stand on it
    // at x = 50.
    EXPECT_NEAR(impacts[0].x, 49.98f, 1e-4f) << "drawn back from the wall";
    GameObject* object = laser;
    EXPECT_FALSE(test::EffectsTestLevel::Tick(object));
  }
}

TEST(LaserTest, WallHitsBySurfaceAndShotName) {
  struct Case {
    std::uint32_t surfaceClass;
    const char* shot;
    // How many of each effect are expected. Metal takes the place of the generic effect; on lava a
    // splash takes the place of the impact, but on water it does not. Letter case in the shot's
    // name does not matter, and "Pistol-LaserCharge" gets no impact although it begins like
    // "Pistol-Laser".
    int generic, metal, splash, impact;
  };
  // Classes 0 to 3 are Hard, Metal, Lava and Water in this level.
  for (const Case& c : {Case{1, "Pistol-LaserCharge", 0, 1, 0, 0}, Case{1, "pistol-laser", 0, 1, 0, 1},
                        Case{0, "Pistol-Laser", 1, 0, 0, 1}, Case{2, "Pistol-Laser", 1, 0, 1, 0},
                        Case{3, "Pistol-Laser", 1, 0, 0, 1}, Case{0, "Tank_Laser_shot", 1, 0, 0, 1}, Case{0, "Cannon", 1, 0, 0, 0}}) {
    fixtures::PhysicsSceneBuilder builder;
    builder.AddWall(20, 10, 20, -10, -10, 10, c.surfaceClass);
    auto scene = phys::testing::LoadPhysicsScene(builder);
    LaserLevel level;
    Laser* laser = level.Fire(c.shot);
    while (LaserLevel::Frame(laser, 6) && laser->done == 0) {
    }
    const std::string what = std::string(c.shot) + " on class " + std::to_string(c.surfaceClass);
    EXPECT_EQ(level.Spawned("effect_generic").size(), static_cast<std::size_t>(c.generic)) << what;
    EXPECT_EQ(level.Spawned("effect_metal").size(), static_cast<std::size_t>(c.metal)) << what;
    EXPECT_EQ(level.Spawned("effect_smoke").size(), 1u) << what;
    EXPECT_EQ(level.Spawned("Shoot_Splash").size(), static_cast<std::size_t>(c.splash)) << what;
    // Adding the two counts shows that an impact was made, not which of the two it was.
    EXPECT_EQ(level.Spawned("Pistol_Impact").size() + level.Spawned("Tank_Impact").size(),
              static_cast<std::size_t>(c.impact))
        << what;
  }
}

TEST(LaserTest, ASplashInLavaSewageOrOilIsAtTwice) {
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(20, 10, 20, -10, -10, 10, 2);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  for (std::uint32_t liquid : {4u, 5u, 6u}) {  // Lava, Sewage waste, Oil
    LaserLevel level;
    // Has to follow the constructor, which sets class 2 to Lava in each new level. The wall stays
    // class 2 throughout; only the id behind it changes.
    level.level.MaterialIds[2] = liquid;
    Laser* laser = level.Fire("Pistol-Laser");
    while (LaserLevel::Frame(laser, 6) && laser->done == 0) {
    }
    std::vector<float> scales;
    for (GameObject* o = level.level.NextObject(nullptr); o != nullptr; o = level.level.NextObject(o)) {
      if (o->DefRef->Name == "Shoot_Splash") scales.push_back(o->Node->local.scale);
    }
    // Comparing the whole list also demands that there is exactly one splash.
    EXPECT_EQ(scales, (std::vector<float>{2.0f})) << "liquid " << liquid;
  }
}

// A health sphere of 30 round the point the tests fire from, which the Player's shots may
// hurt, and the others' when `othersMayDamage`.
TriggerVolume AroundTheMuzzle(bool othersMayDamage) {
  TriggerVolume around;
  around.kind = 8;
  // The same point as Fire's default start, so a shot begins inside the sphere.
  around.centre = {0, 1, 0};
  around.radius = 5.0f;
  // Less than the 45 damage the tests give their shots, so one hit is enough: 30 - 45 would be
  // -15, and the health is held at 0.
  around.health = 30.0f;
  around.playerMayDamage = true;
  around.othersMayDamage = othersMayDamage;
  return around;
}

TEST(LaserTest, FiredFromInsideAVolumeItHitsItOnTheFirstStep) {
  LaserLevel level;
  auto volumes = std::make_shared<LaserVolumeList>();
  const TriggerVolume around = AroundTheMuzzle(true);
  TriggerVolume spent = around;
  spent.health = 0.0f;
  // The spent volume comes first, so the shot has to pass over it to reach the second. These are
  // copies, so results are read from the list and not from around.
  volumes->volumes = {spent, around};
  level.level.ScriptTriggersRef = volumes;
  Laser* laser = level.Fire("Tank_Laser_shot");
  laser->damage = 45.0f;
  ASSERT_TRUE(LaserLevel::Frame(laser, 1));
  EXPECT_EQ(laser->done, 1);
  EXPECT_EQ(laser->volumeDistance, 0.0f);
  EXPECT_EQ(volumes->volumes[1].health, 0.0f) << "not below 0";
  EXPECT_EQ(level.Spawned("Tank_Impact").size(), 1u) << "volume hits use the NPC rows";
}

// The bolt's first frame picks the health volume on its line by who fired it: an NPC's bolt
// passes a volume only the Player may hurt. An NPC deleted before that frame (by its script,
// with its stage) leaves a bolt of nobody's, as its later hits already count it.
TEST(LaserTest, TheFirstFrameReadsTheShooterOnlyWhileItIsInTheLevel) {
  struct Case {
    const char* what;
    bool shooterDeleted;
    float health;  // of the volume after the bolt
  };
  for (const Case& c : {Case{"the NPC still there", false, 30.0f}, Case{"the NPC deleted", true, 0.0f}}) {
    SCOPED_TRACE(c.what);
    LaserLevel level;
    auto volumes = std::make_shared<LaserVolumeList>();
    volumes->volumes = {AroundTheMuzzle(false)};
    level.level.ScriptTriggersRef = volumes;
    auto* shooter = new Gunner(&level.level, level.TargetDef());
    shooter->SetOwner(&level.level);
    Laser* laser = level.Fire("Tank_Laser_shot");
    laser->damage = 45.0f;
    laser->shooter = shooter;
    // The laser has its shooter by now but has not run a frame, so it must notice on that frame
    // that the NPC is gone. It then counts as the Player's shot and takes the volume from 30 to 0.
    if (c.shooterDeleted) delete shooter;
    ASSERT_TRUE(LaserLevel::Frame(laser, 1));
    EXPECT_EQ(volumes->volumes[0].health, c.health);
  }
}

// A held weapon's bolt, and its rail shot, hurt the volumes their holder's side may damage.
TEST(LaserTest, AHeldWeaponsShotsHurtTheVolumesTheirHoldersSideMayDamage) {
  for (const bool rail : {false, true}) {
    for (const test::HeldShotCase& c : test::kHeldShotCases) {
      SCOPED_TRACE(std::string(rail ? "rail: " : "bolt: ") + c.what);
      LaserLevel level;
      fixtures::StandInPlayer player;
      level.level.Player = &player;
      auto* npc = new Gunner(&level.level, level.TargetDef());
      npc->SetOwner(&level.level);
      auto volumes = std::make_shared<LaserVolumeList>();
      TriggerVolume around = AroundTheMuzzle(c.othersMayDamage);
      around.playerMayDamage = c.playerMayDamage;
      volumes->volumes = {around};
      level.level.ScriptTriggersRef = volumes;
      // The shot's side comes from the owner it is spawned under, here the holder's inventory; the
      // test never sets the bolt's shooter.
      Owner* holder = c.playerHolds ? player.GetInventory() : &npc->inventory;
      if (rail) {
        // The rail shot hurts on its spawn, by its def's damage.
        RailDef* def = level.level.AddRailDef("RailgunLaserCharge");
        // Must be set before Spawn, which already deals the damage. The bolt below can be given
        // its damage afterwards because it hits on its first frame.
        def->LaserDamage = 45.0f;
        def->Spawn(level.level, holder, {0, 1, 0}, ni::NiMatrix3(), "RailLaserCharge");
      } else {
        auto* laser = static_cast<Laser*>(level.def->Spawn(level.level, holder, {0, 1, 0}, ni::NiMatrix3(), "Shot"));
        laser->damage = 45.0f;
        // The result is ignored, as the volume's health alone tells whether the bolt hit it.
        LaserLevel::Frame(laser, 1);
      }
      EXPECT_EQ(volumes->volumes[0].health, c.hurt ? 0.0f : 30.0f);
    }
  }
}

TEST(LaserTest, BodyHitsDamageWithFalloffAndPushThroughTheShooter) {
  struct Case {
    float speed, bodyX;
    bool falloff;
    float factor;
  };
  // The body reaches 1 to each side, so a body at x = 101 is hit at 100 and one at 241 is hit at
  // 240, beyond the end of the falloff. Without falloff the factor stays 1 at any distance.
  for (const Case& c : {Case{100, 101, true, 0.71176f}, Case{250, 241, true, 0.3f}, Case{100, 101, false, 1.0f}}) {
    LaserLevel level;
    level.level.PhysicRef = std::make_shared<phys::Physic>();
    CharacterDef* cdef = level.TargetDef();
    auto* victim = new test::HurtCharacter(&level.level, cdef);
    victim->SetOwner(&level.level);
    victim->health = 100.0f;
    victim->body = std::make_unique<phys::CharBody>(1, 1, 1, level.level.PhysicRef.get());
    // Leads from the body that the shot meets to the character that takes the damage.
    victim->body->owner = victim;
    victim->body->SetPosition({c.bodyX, 1, 0});
    victim->body->velocity = {4, 0, 0};
    auto* shooter = new Gunner(&level.level, cdef);
    shooter->SetOwner(&level.level);
    level.def->Speed = c.speed;
    level.def->Falloff = c.falloff ? 1.0f : 0.0f;
    Laser* laser = level.Fire("Pistol-Laser");
    laser->damage = 20.0f;
    laser->shooter = shooter;
    // The whole flight fits in one frame: 60 ticks are one second, or about 100 units at speed
    // 100.
    ASSERT_TRUE(LaserLevel::Frame(laser, 60));
    EXPECT_EQ(laser->done, 1);
    ASSERT_EQ(shooter->dealt.size(), 1u);
    EXPECT_NEAR(shooter->dealt[0], 20.0f * c.factor, 1e-3f) << c.speed;
    EXPECT_EQ(victim->attackers, (std::vector<Character*>{shooter}));
    // Twice the damage dealt is added to three quarters of the old speed. In the first case that
    // is 0.75 * 4 + 40 * 0.71176, about 31.47; in the second 3 + 12 = 15.
    const float push = 2.0f * 20.0f * c.factor;
    EXPECT_NEAR(victim->body->velocity.x, 0.75f * 4.0f + push, 1e-3f);
    EXPECT_NEAR(victim->body->velocity.y, 1.0f, 1e-6f) << "the lift is held to 1";
    EXPECT_EQ(Xs(level.Spawned("Something")), (std::vector<float>{c.bodyX - 1.0f})) << "sparks at the hit";
    EXPECT_EQ(level.Spawned("Pistol_Impact").size(), 0u) << "bodies get the NPC rows only";
  }
}

}  // namespace
}  // namespace zov::game
