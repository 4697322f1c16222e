#include "effects/Projectile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EffectsTestLevel.h"
#include "HeldShotCases.h"
#include "base/GameGlobals.h"
#include "effects/Laser.h"
#include "effects/ProjectileDef.h"
#include "scene/NiBSPNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CharBody.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

// The level's health volumes as the shots list them.
class VolumeList : public ScriptTriggers {
 public:
  void ResolveAll() override {}
  void ListHealthVolumes(std::vector<TriggerVolume*>& out) override {
    for (TriggerVolume& volume : volumes) out.push_back(&volume);
  }
  std::vector<TriggerVolume> volumes;
};

TriggerVolume Sphere(ni::NiPoint3 centre, float radius, float health) {
  TriggerVolume volume;
  volume.kind = 8;
  volume.centre = centre;
  volume.radius = radius;
  volume.health = health;
  volume.playerMayDamage = volume.othersMayDamage = true;
  return volume;
}

struct ProjectileLevel : test::EffectsTestLevel {
  ProjectileLevel() {
    TickLength = 1.0f / 60.0f;
    auto owned = std::make_unique<ProjectileDef>("Shell");
    def = owned.get();
    library.Add(std::move(owned));
    def->Scene = ni::NiNew<ni::NiNode>();
    def->Speed = 30.0f;
    def->Lifetime = 100.0f;
    def->Damage1 = 100, def->Radius1 = 30;
    def->Damage2 = 50, def->Radius2 = 60;
    def->Damage3 = 25, def->Radius3 = 100;
    def->ScorchKind = 1;
  }
  // Fired along +x from p.
  Projectile* Fire(ni::NiPoint3 p = {0, 1, 0}) {
    return static_cast<Projectile*>(def->Spawn(level, &level, p, ni::NiMatrix3(), "shell"));
  }
  // Ticks of one drawn frame, then the frame; false once the shot is gone.
  static bool Frame(Projectile*& shot, int ticks = 1) {
    GameObject* object = shot;
    for (int i = 0; i < ticks; ++i) {
      if (!Tick(object)) {
        shot = nullptr;
        return false;
      }
    }
    shot->PostUpdate();
    return true;
  }
  ProjectileDef* def = nullptr;
};

TEST(ProjectileTest, RingsGiveTheLastRingThatHoldsTheDistanceToEveryCharacter) {
  ProjectileLevel level;
  auto* cdef = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("Target")));
  cdef->boundWidth = 0.0f;
  std::vector<test::HurtCharacter*> targets;
  for (float x : {10.0f, 80.0f, 120.0f}) {
    auto* target = new test::HurtCharacter(&level.level, cdef);
    target->SetOwner(&level.level);
    target->SetTranslate({x, 1, 0});
    targets.push_back(target);
  }
  Projectile* shot = level.Fire({0, 1, 0});
  EXPECT_FLOAT_EQ(shot->RingDamage(30.0f), 25.0f) << "ascending rings: the outer one wins";
  shot->Explode();
  EXPECT_EQ(targets[0]->hits, (std::vector<float>{25.0f}));
  EXPECT_EQ(targets[1]->hits, (std::vector<float>{25.0f}));
  EXPECT_EQ(targets[2]->hits, (std::vector<float>{0.0f})) << "called also outside the rings";
  EXPECT_EQ(targets[0]->attackers, (std::vector<Character*>{nullptr}));
  GameObject* object = shot;
  EXPECT_FALSE(test::EffectsTestLevel::Tick(object)) << "removed at its next update";
}

// A shot stands in the room it flies in, as it moves, so that it is drawn with that room: left
// in the room it was fired from, it would be cut away by that room's portal once it came
// through it. Two rooms meet at x 10; a shell and a laser bolt are fired along +x from the
// first, one drawn frame after each tick.
TEST(ProjectileTest, AShotStandsInTheRoomItFliesIn) {
  ProjectileLevel level;
  level.level.Rooms = ni::NiNew<ni::NiRoomGroup>();
  ni::NiPointer<ni::NiRoom> rooms[2];
  for (int i = 0; i < 2; ++i) {
    rooms[i] = ni::NiNew<ni::NiRoom>();
    ni::NiPointer<ni::NiWall> wall = ni::NiNew<ni::NiWall>();
    wall->worldPlane = i == 0 ? ni::NiPlane{{-1.0f, 0.0f, 0.0f}, -10.0f} : ni::NiPlane{{1.0f, 0.0f, 0.0f}, 10.0f};
    rooms[i]->walls.emplace_back(wall.Get());
    level.level.Rooms->rooms.push_back(rooms[i]);
  }
  LaserDef* beam = level.level.AddLaserDef("Beam");
  ASSERT_NE(beam, nullptr);
  struct Case {
    const char* what;
    Projectile* shot;
  };
  const Case cases[] = {
      {"a shell", level.Fire({0, 1, 0})},
      {"a laser bolt", static_cast<Projectile*>(beam->Spawn(level.level, &level.level, {0, 1, 0}, ni::NiMatrix3(), "bolt"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Projectile* shot = c.shot;
    ASSERT_EQ(shot->Node->GetParent(), rooms[0].Get()) << "fired in the first room";
    for (int frame = 0; frame < 120 && shot->GetTranslate().x <= 12.0f; ++frame) {
      GameObject* object = shot;
      ASSERT_TRUE(test::EffectsTestLevel::Tick(object));
      shot->PostUpdate();
    }
    ASSERT_GT(shot->GetTranslate().x, 12.0f) << "through into the second";
    EXPECT_EQ(shot->Node->GetParent(), rooms[1].Get());
    EXPECT_EQ(shot->OwnerRef, &level.level) << "the level's still";
    delete shot;
  }
}

TEST(ProjectileTest, OneBornInsideABodyExplodesOnItsFirstUpdate) {
  ProjectileLevel level;
  level.level.PhysicRef = std::make_shared<phys::Physic>();
  phys::CharBody body(2, 2, 2, level.level.PhysicRef.get());
  body.SetPosition({0, 1, 0});
  Projectile* inside = level.Fire({0, 1, 0});
  GameObject* object = inside;
  EXPECT_FALSE(test::EffectsTestLevel::Tick(object));

  body.SetPosition({50, 1, 50});
  Projectile* outside = level.Fire({0, 1, 0});
  EXPECT_TRUE(ProjectileLevel::Frame(outside));
  EXPECT_EQ(outside->exploded, 0);
}

TEST(ProjectileTest, WallsBounceTheShotAndASecondHitInOneStepExplodesIt) {
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(5, 10, 5, -10, -10, 10);    // at x = 5, facing -x
  builder.AddWall(-5, -10, -5, 10, -10, 10);  // at x = -5, facing +x
  auto scene = phys::testing::LoadPhysicsScene(builder);
  ProjectileLevel level;

  // 30 units in one step: off the right wall, back to the left one.
  Projectile* fast = level.Fire({0, 1, 0});
  ASSERT_TRUE(ProjectileLevel::Frame(fast));
  EXPECT_EQ(fast->exploded, 1);
  EXPECT_EQ(fast->hitPoint, (ni::NiPoint3{-5, 1, 0}));

  // 3 units a step, explode on contact off: it bounces between the walls until its
  // lifetime runs out.
  level.def->Speed = 3.0f;
  level.def->Restitution = 1.0f;
  level.def->Lifetime = 0.5f;
  Projectile* slow = level.Fire({0, 1, 0});
  int frames = 0;
  bool bounced = false;
  while (slow->exploded == 0) {
    ASSERT_TRUE(ProjectileLevel::Frame(slow));
    ++frames;
    bounced = bounced || slow->velocity.x < 0.0f;
    ASSERT_LT(slow->Node->local.translation.x, 5.0f);
    ASSERT_GT(slow->Node->local.translation.x, -5.0f);
  }
  EXPECT_TRUE(bounced);
  EXPECT_GE(frames, 30) << "only the lifetime ends it";
  EXPECT_LE(frames, 31);
}

// Records the directions the shots' impacts are spawned with.
class ImpactLog : public Def {
 public:
  ImpactLog() : Def("Impact") {}
  std::string_view GetTypeName() const override { return "ImpactLog"; }
  bool IsKind(int) const override { return false; }
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3&, const ni::NiPoint3& direction) override {
    directions.push_back(direction);
    return nullptr;
  }
  std::vector<ni::NiPoint3> directions;
};

// A shot that bounced off a wall explodes a step later in a health volume, its lifetime over:
// its impact still turns by the wall it met, though the wall's tree went in between (the
// stage that held it streamed out).
TEST(ProjectileTest, AnExplosionAStepAfterTheBounceTurnsByTheWallWhoseTreeHasGone) {
  fixtures::PhysicsSceneBuilder builder;
  builder.AddWall(10, 5, 0, -5, -10, 10);  // x - z = 5, facing (-1, 0, 1) / sqrt 2
  auto scene = phys::testing::LoadPhysicsScene(builder);
  ProjectileLevel level;
  ImpactLog impacts;
  level.def->ImpactEffect = &impacts;
  level.def->Speed = 3.0f;
  level.def->Restitution = 1.0f;
  level.def->Lifetime = 2.5f / 60.0f;  // out in the third step
  auto volumes = std::make_shared<VolumeList>();
  volumes->volumes = {Sphere({4.99f, 1, 2.5f}, 0.5f, 30.0f)};
  level.level.ScriptTriggersRef = volumes;
  Projectile* shot = level.Fire({0, 1, 0});
  ASSERT_TRUE(ProjectileLevel::Frame(shot, 2));
  ASSERT_EQ(shot->hitFlag, 1);
  ASSERT_NEAR(shot->velocity.x, 0.0f, 1e-4f) << "off the wall along +z";
  EXPECT_EQ(shot->exploded, 0);

  scene.bsp = nullptr;
  ASSERT_TRUE(ProjectileLevel::Frame(shot));
  EXPECT_EQ(shot->exploded, 1);
  EXPECT_EQ(volumes->volumes[0].health, 0.0f);
  // Going +z, off the normal n: d - 2 (n . d) n + n, normalised.
  ASSERT_EQ(impacts.directions.size(), 1u);
  EXPECT_NEAR(impacts.directions[0].x, 0.3827f, 1e-3f);
  EXPECT_NEAR(impacts.directions[0].y, 0.0f, 1e-3f);
  EXPECT_NEAR(impacts.directions[0].z, 0.9239f, 1e-3f);
}

TEST(ProjectileTest, AHealthVolumeLosesTheFirstRingsDamageAndTheShotFliesOn) {
  ProjectileLevel level;
  auto volumes = std::make_shared<VolumeList>();
  volumes->volumes = {Sphere({7.5f, 1, 0}, 1, 30.0f)};
  level.level.ScriptTriggersRef = volumes;
  level.def->Damage1 = 40.0f;
  level.def->Speed = 0.5f;  // 3 units a frame of six ticks
  Projectile* shot = level.Fire({0, 1, 0});
  std::vector<float> health;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ProjectileLevel::Frame(shot, 6));
    health.push_back(volumes->volumes[0].health);
  }
  EXPECT_EQ(health, (std::vector<float>{30.0f, 30.0f, 0.0f, 0.0f})) << "hit in the frame that crosses it, not below 0";
  EXPECT_EQ(shot->exploded, 0);
  EXPECT_FLOAT_EQ(shot->Node->local.translation.x, 12.0f) << "flies on through it";
}

// A held weapon's shell hurts the volumes its holder's side may damage.
TEST(ProjectileTest, AHeldWeaponsShellHurtsTheVolumesItsHoldersSideMayDamage) {
  for (const test::HeldShotCase& c : test::kHeldShotCases) {
    SCOPED_TRACE(c.what);
    ProjectileLevel level;
    fixtures::StandInPlayer player;
    level.level.Player = &player;
    auto* cdef = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("Gunner")));
    auto* npc = new test::HurtCharacter(&level.level, cdef);
    npc->SetOwner(&level.level);
    auto volumes = std::make_shared<VolumeList>();
    TriggerVolume around = Sphere({0, 1, 0}, 5, 30.0f);
    around.playerMayDamage = c.playerMayDamage;
    around.othersMayDamage = c.othersMayDamage;
    volumes->volumes = {around};
    level.level.ScriptTriggersRef = volumes;
    Owner* holder = c.playerHolds ? player.GetInventory() : &npc->inventory;
    auto* shot = static_cast<Projectile*>(level.def->Spawn(level.level, holder, {0, 1, 0}, ni::NiMatrix3(), "shell"));
    ASSERT_TRUE(ProjectileLevel::Frame(shot));
    EXPECT_EQ(volumes->volumes[0].health, c.hurt ? 0.0f : 30.0f);
  }
}

// A shell an NPC fires (its firing code names it the shooter; no firing code hands a shell to
// an inventory) hurts the volumes the others may damage and passes one only the Player may.
TEST(ProjectileTest, AFiredShellHurtsTheVolumesItsShootersSideMayDamage) {
  struct Case {
    const char* what;
    bool playerMayDamage, othersMayDamage;
    float health;  // of the volume after the shell's first frame
  };
  for (const Case& c : {Case{"a volume only the Player may damage", true, false, 30.0f},
                        Case{"a volume only the others may damage", false, true, 0.0f}}) {
    SCOPED_TRACE(c.what);
    ProjectileLevel level;
    auto* cdef = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("Gunner")));
    auto* npc = new test::HurtCharacter(&level.level, cdef);
    npc->SetOwner(&level.level);
    auto volumes = std::make_shared<VolumeList>();
    TriggerVolume around = Sphere({0, 1, 0}, 5, 30.0f);
    around.playerMayDamage = c.playerMayDamage;
    around.othersMayDamage = c.othersMayDamage;
    volumes->volumes = {around};
    level.level.ScriptTriggersRef = volumes;
    auto* shot = static_cast<Projectile*>(level.def->Spawn(level.level, &level.level, {0, 1, 0}, ni::NiMatrix3(), "shell"));
    shot->shooter = npc;
    ASSERT_TRUE(ProjectileLevel::Frame(shot));
    EXPECT_EQ(volumes->volumes[0].health, c.health);
  }
}

}  // namespace
}  // namespace zov::game
