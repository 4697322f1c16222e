#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "scene/NiKeyframeManager.h"
#include "script/TriggerManager.h"
#include "tests/npcs/WarMachineTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::NpcAnimation;
using test::NpcWorld;
using test::WarShotRecorder;

std::vector<NpcAnimation> WarAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  list.push_back({245});
  list.push_back({246});
  return list;
}

struct TankKindsTest : ::testing::Test {
  Tank& MakeTank(const std::vector<std::string>& nodes) {
    GenericNPCDef& def = world.Def("tank", WarAnimations(), test::WarMachineArchive(WarAnimations(), {}, nodes));
    def.AddSoundEvent(1004u, 4);
    return dynamic_cast<Tank&>(world.Spawn(def));
  }
  Destructor& MakeDestructor() { return dynamic_cast<Destructor&>(world.Spawn(DestructorDef())); }
  GenericNPCDef& DestructorDef() {
    std::vector<test::NamedSequence> sequences = {{"door_open", 2.0f}, {"door_close"}, {"door_idle"}};
    for (int i = 1; i <= 4; ++i) sequences.push_back({"fire_rocket_" + std::to_string(i)});
    GenericNPCDef& def = world.Def("destructor", WarAnimations(),
                                   test::WarMachineArchive(WarAnimations(), sequences,
                                                           {"missile1", "missile2", "missile3", "missile4", "vortex"}));
    for (int event : {2, 3, 5, 46, 92}) def.AddSoundEvent(static_cast<std::uint32_t>(1000 + event), event);
    def.behaviourKind = def.secondBehaviourKind = 2;  // single shots of the primary weapon
    def.primaryWeaponDef = &weapon;
    return def;
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }
  WarShotRecorder& Recorder(const char* name) {
    return *static_cast<WarShotRecorder*>(world.library.Add(std::make_unique<WarShotRecorder>(name)));
  }

  WarShotRecorder weapon{"rocket"};
  NpcWorld world;
};

std::size_t AimControllersIn(const Character& c) {
  std::size_t n = 0;
  for (const ni::NiTimeController* link = c.keyframeManager.Get(); link != nullptr; link = link->next.Get()) {
    if (dynamic_cast<const AimController*>(link) != nullptr) ++n;
  }
  return n;
}

// Modes 0-2 aim (w = 2 x the direction's height + 1, clamped), 3 only stores the target,
// above 3 switches firing off; only mode 1 fires on the key.
TEST_F(TankKindsTest, FireWeaponModesAimStoreAndSwitchOff) {
  WarShotRecorder& laser = Recorder("TankFx_Laser");
  Tank& tank = MakeTank({"tip1", "tip2", "turret_rotate"});
  EXPECT_EQ(tank.fireMode, 0);
  ASSERT_TRUE(tank.tip1);
  ni::NiPoint3 from = tank.GetTargetPoint();
  from.y = tank.tip1->world.translation.y;
  struct Aim {
    float degreesBelow;
    float weight;
  };
  for (const Aim& a : {Aim{-20.0f, 1.0f}, Aim{0.0f, 1.0f}, Aim{14.4775f, 0.5f}, Aim{30.0f, 0.0f}, Aim{60.0f, 0.0f}}) {
    SCOPED_TRACE(a.degreesBelow);
    const float r = a.degreesBelow * 3.14159265f / 180.0f;
    tank.aimTimer = 5.0f;  // its aim long settled
    tank.FireWeapon(1, from + ni::NiPoint3{std::cos(r) * 30.0f, -std::sin(r) * 30.0f, 0.0f});
    EXPECT_NEAR(tank.keyframeManager->GetMixWeight(), a.weight, 1e-4f);
    EXPECT_FLOAT_EQ(tank.aimTimer, 0.0f);
  }
  tank.FireWeapon(0, from + ni::NiPoint3{30.0f, -30.0f * std::tan(14.4775f * 3.14159265f / 180.0f), 0.0f});
  tank.aimTimer = 0.1f;  // its aim a few ticks in
  tank.FireWeapon(3, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(tank.fireMode, 3);
  EXPECT_EQ(tank.target, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
  EXPECT_NEAR(tank.keyframeManager->GetMixWeight(), 0.5f, 1e-3f) << "mode 3 keeps the aim";
  EXPECT_FLOAT_EQ(tank.aimTimer, 0.1f);
  tank.FireWeapon(7, {9.0f, 9.0f, 9.0f});
  EXPECT_EQ(tank.fireMode, -1);
  EXPECT_EQ(tank.target, (ni::NiPoint3{1.0f, 2.0f, 3.0f})) << "switching off keeps the target";
  struct Fire {
    int mode;
    std::size_t lasers;
  };
  for (const Fire& f : {Fire{0, 0}, Fire{1, 2}, Fire{2, 0}, Fire{3, 0}, Fire{7, 0}}) {
    laser.shots.clear();
    tank.FireWeapon(f.mode, {50.0f, 0.0f, 0.0f});
    tank.OnAnimationEvent(0.5f, "Morph:FireW");
    EXPECT_EQ(laser.shots.size(), f.lasers) << "mode " << f.mode;
  }
}

// One laser from each tip that exists, flying at the target in the Tank's own frame, with its
// nozzle flash, its part and sound event 4.
TEST_F(TankKindsTest, EachTipFiresOneLaserAtTheTarget) {
  WarShotRecorder& laser = Recorder("TankFx_Laser");
  WarShotRecorder& nozzle = Recorder("TankFx_LaserNozzle");
  WarShotRecorder& part = Recorder("TankFx_LaserPart");
  struct Case {
    std::vector<std::string> nodes;
    std::size_t lasers;
  };
  for (const Case& c : {Case{{"tip1", "tip2"}, 2}, Case{{"tip1"}, 1}, Case{{"tip2"}, 1}, Case{{}, 0}}) {
    SCOPED_TRACE(c.lasers);
    laser.shots.clear();
    nozzle.effects.clear();
    part.effects.clear();
    world.sound.log.clear();
    Tank& tank = MakeTank(c.nodes);
    const ni::NiPoint3 target{40.0f, 10.0f, -30.0f};
    tank.FireWeapon(1, target);
    tank.OnAnimationEvent(0.5f, "morph:firew");
    ASSERT_EQ(laser.shots.size(), c.lasers);
    EXPECT_EQ(nozzle.effects.size(), c.lasers);
    EXPECT_EQ(part.effects.size(), c.lasers);
    EXPECT_EQ(test::SoundStarts(world.sound, 1004), static_cast<int>(c.lasers));
    for (const auto& shot : laser.shots) {
      EXPECT_EQ(shot.name, "Tank_Laser_shot");
      ni::NiPoint3 d = target - shot.position;
      ni::NiPoint3::Normalize(d);
      const ni::NiPoint3 first = shot.rotation.GetColumn(0);
      const ni::NiPoint3 third = shot.rotation.GetColumn(2);
      const ni::NiPoint3 second = shot.rotation.GetColumn(1);
      const ni::NiPoint3 expectedSecond = ni::NiPoint3{-d.z, 0.0f, d.x}.Cross(d);
      for (const auto& [got, want] : {std::pair{first, d}, std::pair{third, ni::NiPoint3{-d.z, 0.0f, d.x}},
                                      std::pair{second, expectedSecond}}) {
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
      }
      EXPECT_NEAR(nozzle.effects.front().direction.x, d.x, 1e-5f);
    }
  }
}

TEST_F(TankKindsTest, TheTankHoldsItsAimPoseAfterAQuarterSecond) {
  Tank& tank = MakeTank({"tip1"});
  tank.FireWeapon(1, {30.0f, 0.0f, 0.0f});
  for (int i = 0; i < 10; ++i) Tick(tank);
  EXPECT_NEAR(tank.aimTimer, 10.0f * TickLength, 1e-5f);
  for (int i = 0; i < 30; ++i) Tick(tank);
  EXPECT_FLOAT_EQ(tank.aimTimer, 0.266f);
}

TEST_F(TankKindsTest, DamageWithoutAnAttackerDoesNotHurtTheTank) {
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  Tank& tank = MakeTank({});
  const float full = tank.health;
  tank.TakeDamage(10.0f, nullptr);  // a falling rock
  EXPECT_FLOAT_EQ(tank.health, full);
  tank.TakeDamage(10.0f, &player);
  EXPECT_FLOAT_EQ(tank.health, full - 10.0f);
}

// The turret and gun pod turn toward the player through one AimController at the end of
// the chain, however often the model is released and made again.
TEST_F(TankKindsTest, ARemadeModelKeepsOneAimController) {
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  Tank& tank = MakeTank({"turret_rotate", "pod_rotate"});
  ASSERT_TRUE(tank.aimController);
  EXPECT_EQ(AimControllersIn(tank), 1u);
  EXPECT_EQ(tank.aimController->target, &player);
  for (int round = 0; round < 3; ++round) {
    tank.ReleaseModel();
    tank.CreateModel();
    ASSERT_TRUE(tank.model);
    EXPECT_EQ(AimControllersIn(tank), 1u) << "round " << round;
    ASSERT_EQ(tank.aimController->nodes.size(), 2u);
    EXPECT_EQ(tank.aimController->nodes[0].Get(), FindObjectByName(tank.model.Get(), "turret_rotate"));
    EXPECT_EQ(tank.aimController->nodes[1].Get(), FindObjectByName(tank.model.Get(), "pod_rotate"));
  }
  Tank& plain = MakeTank({"pod_rotate"});
  EXPECT_FALSE(plain.aimController) << "no turret, no aim";
  EXPECT_EQ(AimControllersIn(plain), 0u);
}

// Four rockets, each on its own sequence; a call during a rocket only moves the target; a
// fifth before the rearm is ignored; the rearm grows the missiles back over a second.
TEST_F(TankKindsTest, TheDestructorFiresFourMissilesAndRearms) {
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  Destructor& d = MakeDestructor();
  Trigger entry;
  entry.kind = 5;
  entry.bound = &player;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    player.SetTranslate({30.0f, 0.0f, static_cast<float>(n)});
    d.FireMissile(&entry);
    EXPECT_EQ(d.missilesFired, n);
    EXPECT_TRUE(d.IsSequencePlaying(("fire_rocket_" + std::to_string(n)).c_str()));
    const ni::NiPoint3 first = d.missileTarget;
    player.SetTranslate({30.0f, 0.0f, 10.0f * static_cast<float>(n)});
    d.FireMissile(&entry);
    EXPECT_EQ(d.missilesFired, n) << "a rocket still plays";
    // During the fourth rocket the count is full and the call is ignored whole.
    EXPECT_EQ(d.missileTarget, n < 4 ? player.GetTargetPoint() : first) << "the target moves";
    test::FinishAnimation(d);
  }
  const ni::NiPoint3 kept = d.missileTarget;
  player.SetTranslate({-30.0f, 0.0f, 0.0f});
  d.FireMissile(&entry);
  EXPECT_EQ(d.missilesFired, 4);
  EXPECT_EQ(d.missileTarget, kept) << "the fifth is ignored whole";
  EXPECT_TRUE(d.IsSequencePlaying("fire_rocket_4"));

  ni::NiAVObject* missile = FindObjectByName(d.model.Get(), "missile3");
  missile->flags = static_cast<std::uint16_t>(missile->flags | ni::NiAVObject::kAppCulled);
  d.Rearm();
  EXPECT_EQ(missile->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_FLOAT_EQ(missile->local.scale, 0.01f);
  for (int i = 0; i < 30; ++i) Tick(d);
  d.Rearm();  // already rearming
  EXPECT_NEAR(d.regrowthTimer, 0.5f, 1e-4f);
  EXPECT_NEAR(missile->local.scale, 0.5f, 1e-4f);
  EXPECT_EQ(d.missilesFired, 4);
  for (int i = 0; i < 31; ++i) Tick(d);
  EXPECT_EQ(d.missilesFired, 0);
  EXPECT_FALSE(d.rearming);
  EXPECT_FLOAT_EQ(missile->local.scale, 1.0f);
}

// The key of a rocket sequence hides its missile and launches from the attack node; without
// one it is the primary shot, 2 units ahead.
TEST_F(TankKindsTest, TheDestructorsFireKeyLaunchesTheMissileOfItsRocket) {
  Destructor& d = MakeDestructor();
  ASSERT_FALSE(d.tipNodes.empty());
  Player& player = world.AddPlayer({0.0f, 0.0f, 40.0f});
  Trigger entry;
  entry.kind = 5;
  entry.bound = &player;
  d.FireMissile(&entry);
  test::FinishAnimation(d);
  d.FireMissile(&entry);
  ASSERT_TRUE(d.IsSequencePlaying("fire_rocket_2"));
  d.OnAnimationEvent(0.5f, "morph:firew");
  EXPECT_NE(FindObjectByName(d.model.Get(), "missile2")->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(FindObjectByName(d.model.Get(), "missile1")->flags & ni::NiAVObject::kAppCulled, 0);
  ASSERT_EQ(weapon.shots.size(), 1u);
  const ni::NiPoint3 tip = d.tipNodes.front()->world.translation;
  ni::NiPoint3 dir = d.missileTarget - tip;
  ni::NiPoint3::Normalize(dir);
  EXPECT_EQ(weapon.shots[0].position, tip);
  EXPECT_EQ(weapon.shots[0].rotation, FacingOrientation(dir));
  EXPECT_EQ(test::SoundStarts(world.sound, 1005), 1);
  d.PlayOnce(47);
  d.OnAnimationEvent(0.5f, "morph:firew");
  ASSERT_EQ(weapon.shots.size(), 2u);
  const ni::NiPoint3 ahead = tip + dir * 2.0f;
  EXPECT_NEAR(weapon.shots[1].position.z, ahead.z, 1e-4f);
  EXPECT_EQ(test::SoundStarts(world.sound, 1005), 1) << "the primary shot has no rocket sound";
}

// A definition shares its models out again: a Destructor that goes (its stage cleared for a
// respawn) leaves its model to the next Destructor, whose four missiles stand there whole
// to be fired, not hidden or small as the first one left them.
TEST_F(TankKindsTest, TheNextDestructorOnTheModelTheFirstLeftHasItsFourMissiles) {
  Player& player = world.AddPlayer({0.0f, 0.0f, 40.0f});
  Trigger entry;
  entry.kind = 5;
  entry.bound = &player;
  GenericNPCDef& def = DestructorDef();
  auto missiles = [](Destructor& d) {
    std::string seen;
    for (const char* name : {"missile1", "missile2", "missile3", "missile4"}) {
      const ni::NiAVObject* node = FindObjectByName(d.model.Get(), name);
      seen += (node->flags & ni::NiAVObject::kAppCulled) != 0 ? '-' : node->local.scale == 1.0f ? 'M' : 'm';
    }
    return seen;
  };
  auto fire = [&](Destructor& d) {
    d.FireMissile(&entry);
    d.OnAnimationEvent(0.5f, "morph:firew");
    test::FinishAnimation(d);
  };
  struct Case {
    const char* what;
    int fired;
    bool rearm;
    const char* firstLeaves;
  };
  for (const Case& c : {Case{"two fired", 2, false, "--MM"}, Case{"four fired, rearming", 4, true, "mmmm"}}) {
    SCOPED_TRACE(c.what);
    auto& first = dynamic_cast<Destructor&>(world.Spawn(def));
    ASSERT_EQ(missiles(first), "MMMM");
    for (int n = 0; n < c.fired; ++n) fire(first);
    if (c.rearm) first.Rearm();
    ni::NiAVObject* model = first.model.Get();
    ASSERT_EQ(missiles(first), c.firstLeaves);
    world.npcs.clear();  // its model goes back to the definition

    auto& next = dynamic_cast<Destructor&>(world.Spawn(def));
    ASSERT_EQ(next.model.Get(), model) << "the definition hands out the model the first left";
    EXPECT_EQ(missiles(next), "MMMM");
    fire(next);
    EXPECT_EQ(missiles(next), "-MMM") << "its first launch takes its first missile";
    world.npcs.clear();
  }
}

// Hurt only while the door is open: in "door_idle", after 1.1 s of "door_open" or in the
// first 0.25 s of "door_close"; refused hits sound event 3.
TEST_F(TankKindsTest, TheDestructorIsHurtOnlyThroughItsOpenDoor) {
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  struct Case {
    const char* sequence;  // null: its idle
    float into;
    bool hurts;
  };
  const Case cases[] = {{"door_open", 1.0f, false}, {"door_open", 1.2f, true}, {"door_close", 0.2f, true},
                        {"door_close", 0.3f, false}, {"door_idle", 5.0f, true}, {nullptr, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sequence != nullptr ? c.sequence : "idle") << " at " << c.into);
    world.sound.log.clear();
    Destructor& d = MakeDestructor();
    EXPECT_FALSE(d.CanBeHit());
    if (c.sequence != nullptr) d.PlayAnimation(d.FindSequence(c.sequence), true, false, true, 0.0f);
    d.clock = 10.0f;
    d.animationStart = 10.0f - c.into;
    const float full = d.health;
    d.TakeDamage(5.0f, &player);
    EXPECT_EQ(d.health < full, c.hurts);
    EXPECT_EQ(test::SoundStarts(world.sound, 1003), c.hurts ? 0 : 1);
    EXPECT_EQ(test::SoundStarts(world.sound, 1002), c.hurts ? 1 : 0);
  }
}

// A laser on the door's mesh that kills the Destructor plays its fall once; a laser on the
// corpse, its fall played out, does not play it again.
TEST_F(TankKindsTest, ALaserOnADeadDestructorDoesNotReplayItsFall) {
  Destructor& d = MakeDestructor();
  ASSERT_EQ(d.characterType, 14u);
  ASSERT_FLOAT_EQ(d.health, 100.0f);
  d.OnContact(nullptr, 100.0f, true);  // what a laser deals on its material-128 mesh
  ASSERT_FLOAT_EQ(d.health, 0.0f);
  ASSERT_TRUE(d.IsAnimationPlaying(77));
  test::FinishAnimation(d);
  d.OnContact(nullptr, 100.0f, true);
  EXPECT_TRUE(d.IsAnimationPlaying(77));
  EXPECT_TRUE(d.finished) << "the fall was not started again";
}

// Each frame the vortex body follows "vortex" 15 up and the door sound starts once per
// opening; each foot key sounds, shakes the pad and the camera.
TEST_F(TankKindsTest, TheDestructorsVortexBodyDoorSoundAndFootsteps) {
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  Destructor& d = MakeDestructor();
  d.SetTranslate({5.0f, 0.0f, -3.0f});
  d.PlayAnimation(d.FindSequence("door_open"), true, false, true, 0.0f);
  world.sound.playing = true;
  Tick(d);
  Tick(d);
  const ni::NiAVObject* vortex = FindObjectByName(d.model.Get(), "vortex");
  ASSERT_TRUE(d.secondBody);
  EXPECT_EQ(d.secondBody->position, (vortex->world.translation + ni::NiPoint3{0.0f, 15.0f, 0.0f}));
  EXPECT_EQ(test::SoundStarts(world.sound, 1092), 1) << "one door sound per opening";
  d.PlayAnimation(d.FindSequence("door_idle"), true, false, true, 0.0f);
  Tick(d);
  EXPECT_EQ(d.doorVoice, 0u);
  for (const char* key : {"morph:lfdown", "MORPH:RFDOWN"}) d.OnAnimationEvent(0.0f, key);
  EXPECT_EQ(test::SoundStarts(world.sound, 1046), 2);
  EXPECT_FLOAT_EQ(player.rumble.remaining[0], 0.3f);
  EXPECT_FLOAT_EQ(player.rumble.strengthA[1], 0.5f);
  d.ApplyMovement({}, ni::NiMatrix3());
  EXPECT_TRUE(d.body->excludeOwnerModel);
  EXPECT_TRUE(d.body->skipRayTest);
}

// Another NPC hurts it only when one of the two retaliates.
TEST_F(TankKindsTest, OtherNpcsHurtTheDestructorOnlyWhenOneRetaliates) {
  GenericNpc& grunt = world.Spawn(world.Def("grunt"));
  struct Case {
    bool mine, theirs, hurts;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    Destructor& d = MakeDestructor();
    ASSERT_TRUE(d.aiAgent && grunt.aiAgent);
    d.aiAgent->profile.retaliates = c.mine ? 1 : 0;
    grunt.aiAgent->profile.retaliates = c.theirs ? 1 : 0;
    d.PlayAnimation(d.FindSequence("door_idle"), true, false, true, 0.0f);
    const float full = d.health;
    d.TakeDamage(5.0f, &grunt);
    EXPECT_EQ(d.health < full, c.hurts) << c.mine << c.theirs;
  }
}

}  // namespace
}  // namespace zov::game
