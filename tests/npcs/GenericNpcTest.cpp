#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Player.h"
#include "effects/DropList.h"
#include "effects/Laser.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcShots.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/Camera.h"
#include "world/PickupDefs.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::NpcWorld;

struct GenericNpcTest : ::testing::Test {
  NpcWorld world;
};

float Length(const ni::NiPoint3& v) { return std::sqrt(v.Dot(v)); }

TEST_F(GenericNpcTest, MoveRequestLengthPicksSneakWalkOrRunSpeed) {
  GenericNPCDef& def = world.Def("grunt");
  struct Case {
    float request;
    float speed;
  };
  const Case cases[] = {{0.25f, 5.0f}, {0.26f, 10.0f}, {0.7f, 10.0f}, {0.71f, 20.0f}, {1.5f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    GenericNpc& npc = world.Spawn(def);
    npc.aiAgent->active = false;  // the requests are set by hand
    npc.moveInput = {0.0f, c.request, 0.0f};
    npc.UpdateMovement(TickLength);
    // Forward runs along the rotation's first column.
    EXPECT_NEAR(npc.body->velocity.x, c.speed, 1e-4f);
    EXPECT_NEAR(npc.body->velocity.z, 0.0f, 1e-4f);
  }
}

TEST_F(GenericNpcTest, TurnsInPlaceAndStandsStillWithoutARequest) {
  GenericNPCDef& def = world.Def("grunt");
  GenericNpc& npc = world.Spawn(def);
  npc.aiAgent->active = false;  // the requests are set by hand
  npc.moveInput = {0.0f, 0.0f, 1.0f};
  npc.UpdateMovement(TickLength);
  const float a = def.rotSpeed * TickLength;
  EXPECT_NEAR(npc.rotation.m[0][0], std::cos(a), 1e-6f);
  EXPECT_NEAR(npc.rotation.m[2][0], std::sin(a), 1e-6f);
  EXPECT_FLOAT_EQ(Length(npc.body->velocity), 0.0f);
}

TEST_F(GenericNpcTest, ActivityRangeAndStaticFlag) {
  GenericNPCDef& def = world.Def("grunt");
  def.alertRadius = 100.0f;
  struct Case {
    const char* name;
    float distance;
    bool isStatic;
    bool moves;
  };
  const Case cases[] = {
      {"at the range it still moves", 100.0f, false, true},
      {"beyond it stands", 100.5f, false, false},
      {"static", 10.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def.staticFlag = c.isStatic;
    GenericNpc& npc = world.Spawn(def);
    npc.aiAgent->active = false;  // the requests are set by hand
    npc.distanceToCamera = c.distance;
    npc.moveInput = {0.0f, 1.0f, 0.0f};
    npc.UpdateMovement(TickLength);
    EXPECT_EQ(Length(npc.body->velocity) > 0.0f, c.moves);
    EXPECT_EQ(npc.characterType == 7, c.isStatic);
    EXPECT_EQ(npc.body->gravity.y, c.isStatic ? 0.0f : -100.0f);
    // A static NPC is never hit.
    EXPECT_EQ(npc.CanBeHit(), !c.isStatic);
  }
}

TEST_F(GenericNpcTest, DeadNpcsAreRemovedOnceFadedUnlessCorpsesStay) {
  GenericNPCDef& def = world.Def("grunt");
  def.alertRadius = 100.0f;
  world.level.CameraRef = std::make_shared<Camera>(&world.level);
  struct Case {
    const char* name;
    float distance;
    float fade;
    bool outOfAction;
    bool decompose;
    bool removed;
  };
  const Case cases[] = {
      {"faded in range", 50.0f, 1.0f, true, true, true},
      {"still fading", 50.0f, 0.5f, true, true, false},
      {"death animation still running", 50.0f, 1.0f, false, true, false},
      {"at the range: removed without waiting for the animation", 100.0f, 1.0f, false, true, true},
      {"corpses stay", 50.0f, 1.0f, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecomposeCorpses = c.decompose;
    GenericNpc& npc = world.Spawn(def);
    npc.health = 0.0f;
    npc.StartAnimation(npc.animationTable[77], false);
    npc.finished = c.outOfAction;
    npc.fade = c.fade;
    npc.distanceToCamera = c.distance;
    EXPECT_EQ(!npc.PostUpdate(), c.removed);
  }
  DecomposeCorpses = true;
}

TEST_F(GenericNpcTest, SerialsAreConsecutive) {
  GenericNPCDef& def = world.Def("grunt");
  const std::int32_t first = world.Spawn(def).serial;
  EXPECT_EQ(world.Spawn(def).serial, first + 1);
  EXPECT_EQ(GenericNpc::NextSerial(), first + 2);
}

TEST_F(GenericNpcTest, DeletingAGrabberLetsThePlayerGo) {
  GenericNPCDef& def = world.Def("carnivorous_plant");
  fixtures::StandInPlayer player;
  world.level.Player = &player;
  GenericNpc& npc = world.Spawn(def);
  player.grabber = &npc;
  EXPECT_FALSE(npc.ShouldReleaseModel());
  // Held in the NPC's hand, turned away from +x.
  npc.Node->AttachChild(player.Node.Get());
  player.SetRotate(RotationY(2.0f));
  player.health = 50.0f;
  world.npcs.clear();
  EXPECT_EQ(player.GetGrabber(), nullptr);
  EXPECT_EQ(player.Node->GetParent(), player.Level->GetAttachNode(&player)) << "not left under the deleted NPC";
  EXPECT_NEAR(player.rotation.GetColumn(0).x, 1.0f, 1e-6f);
  EXPECT_TRUE(player.controllable);
  EXPECT_FLOAT_EQ(player.health, 50.0f);
  world.level.Player = nullptr;
}

TEST_F(GenericNpcTest, AddedDropsAreAllThrownWhateverTheListText) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  npc.InstanceId = 7;
  npc.SetDropList("{}");  // two characters: ignored
  EXPECT_EQ(npc.dropList, nullptr);
  npc.SetDropList("{mode_random;Pickup:_gem(gem01)}");
  ASSERT_NE(npc.dropList, nullptr);
  EXPECT_EQ(npc.dropList->listId, 7);
  PickupDef gem("_gem");
  npc.AddDrop(&gem, "g1");
  ProjectileDef notAPickup("shot");
  npc.AddDrop(&notAPickup, "x");
  ASSERT_EQ(npc.dropList->entries.size(), 1u);
  EXPECT_EQ(npc.dropList->entries[0].def, &gem);
  EXPECT_EQ(npc.dropList->mode, DropList::kModeAll);
}

TEST_F(GenericNpcTest, LoopVoicesPlayWithinHalfTheActivityRange) {
  GenericNPCDef& def = world.Def("grunt");
  def.AddSoundEvent(3u, 20);  // idle loop
  def.AddSoundEvent(5u, 16);  // idle call
  def.soundIntervalMin = 8.0f;
  def.soundIntervalMax = 14.0f;
  struct Case {
    float distance;
    bool loops;
  };
  for (const Case& c : {Case{10.0f, true}, Case{125.0f, true}, Case{125.5f, false}}) {
    SCOPED_TRACE(c.distance);
    GenericNpc& npc = world.Spawn(def);
    npc.aiAgent->active = false;  // the requests are set by hand
    npc.distanceToCamera = c.distance;
    world.sound.log.clear();
    npc.UpdateSounds();
    EXPECT_EQ(world.sound.log, (c.loops ? std::vector<std::string>{"play on 3"} : std::vector<std::string>{}));
  }
  // The idle call comes once its period has passed; the next period is drawn in [min, max).
  GenericNpc& npc = world.Spawn(def);
  npc.idleCallTimer = npc.idleCallPeriod;
  world.sound.log.clear();
  npc.UpdateSounds();
  EXPECT_EQ(world.sound.log.back(), "play at 5");
  EXPECT_FLOAT_EQ(npc.idleCallTimer, 0.0f);
  EXPECT_GE(npc.idleCallPeriod, 8.0f);
  EXPECT_LT(npc.idleCallPeriod, 14.0f);
}

TEST_F(GenericNpcTest, TheBumpVoiceAnswersATouchOfAnotherBodyButNotOfABox) {
  GenericNPCDef& def = world.Def("grunt");
  def.AddSoundEvent(7u, 17);
  GenericNpc& npc = world.Spawn(def);
  GenericNpc& other = world.Spawn(def);
  npc.aiAgent->active = false;
  npc.distanceToCamera = 10.0f;
  struct Case {
    const char* what;
    bool box;  // the contact is blocked
    bool otherExcludesItsModel;
    bool plays;
  };
  const Case cases[] = {{"another body", false, false, true},
                        {"a body that excludes its owner's model", false, true, true},
                        {"a rigid box", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    npc.bumpPlayed = false;
    npc.body->contactFlags = phys::kCharTouchedBody;
    npc.body->lastContact = other.body.get();
    npc.body->touchingBox = c.box;
    other.body->excludeOwnerModel = c.otherExcludesItsModel;
    world.sound.log.clear();
    npc.UpdateSounds();
    EXPECT_EQ(std::count(world.sound.log.begin(), world.sound.log.end(), "play at 7"), c.plays ? 1 : 0);
    EXPECT_EQ(npc.bumpPlayed, c.plays);
  }
  other.body->excludeOwnerModel = false;
}

// A Def that records what is spawned from it and makes nothing.
class RecordingDef : public ProjectileDef {
 public:
  using ProjectileDef::ProjectileDef;
  struct Shot {
    Owner* owner;
    ni::NiPoint3 position;
    ni::NiMatrix3 rotation;
    std::string name;
    float speed;
  };
  GameObject* Spawn(LevelData&, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override {
    shots.push_back({owner, position, rotation, instanceName != nullptr ? instanceName : "", Speed});
    return nullptr;
  }
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3&) override {
    effects.push_back(position);
    return nullptr;
  }
  std::vector<Shot> shots;
  std::vector<ni::NiPoint3> effects;
};

TEST_F(GenericNpcTest, QuibbetBoomWithoutAStageBelongsToTheLevel) {
  auto* boom = static_cast<RecordingDef*>(world.library.Add(std::make_unique<RecordingDef>("Quibbet_Boom")));
  GenericNpc& npc = world.Spawn(world.Def("quibbet_2"));
  npc.SpawnQuibbetBoom();
  ASSERT_EQ(boom->shots.size(), 1u);
  EXPECT_EQ(boom->shots[0].owner, &world.level);
  EXPECT_EQ(boom->shots[0].name, "bah");
  Stage* stage = world.level.CreateStage("s1");
  world.level.CurrentStage = stage;
  npc.SpawnQuibbetBoom();
  EXPECT_EQ(boom->shots[1].owner, stage);
  world.level.CurrentStage = nullptr;
}

// ---- Combat ----

TEST_F(GenericNpcTest, DamageBetweenNpcsNeedsOneSideToRetaliate) {
  GenericNPCDef& def = world.Def("grunt");
  struct Case {
    bool mine, theirs, hurts;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    GenericNpc& target = world.Spawn(def);
    GenericNpc& attacker = world.Spawn(def);
    target.aiAgent->profile.retaliates = c.mine;
    attacker.aiAgent->profile.retaliates = c.theirs;
    const float before = target.health;
    target.TakeDamage(10.0f, &attacker);
    EXPECT_EQ(target.health < before, c.hurts);
  }
  // No attacker, or one outside the level's characters, always hurts.
  GenericNpc& target = world.Spawn(def);
  target.TakeDamage(10.0f, nullptr);
  EXPECT_FLOAT_EQ(target.health, target.maxHealth - 10.0f);
}

TEST_F(GenericNpcTest, AKillingBlowPlaysTheDeathVoiceOnce) {
  GenericNPCDef& def = world.Def("grunt");
  def.AddSoundEvent(7u, 0);  // death
  def.AddSoundEvent(8u, 2);  // hurt
  GenericNpc& npc = world.Spawn(def);
  world.sound.log.clear();
  npc.TakeDamage(10.0f, nullptr);
  npc.TakeDamage(npc.health, nullptr);  // exactly the health left: killed
  npc.TakeDamage(5.0f, nullptr);
  EXPECT_LE(npc.health, 0.0f);
  const std::vector<std::string> expected = {"play at 8", "play at 7"};
  std::vector<std::string> plays;
  for (const std::string& line : world.sound.log) {
    if (line.rfind("play", 0) == 0) plays.push_back(line);
  }
  EXPECT_EQ(plays, expected);
}

TEST_F(GenericNpcTest, HitKnockBackFollowsTheAnimationsDamage) {
  GenericNPCDef& def = world.Def("grunt");
  struct Case {
    bool hasDamage;
    float damage;
    std::uint32_t flags;
    float speed;
  };
  const Case cases[] = {{false, 0.0f, 0, 5.0f}, {true, 10.0f, 0, 50.0f}, {true, 100.0f, 0, 300.0f}, {true, 10.0f, 2, 150.0f}};
  for (const Case& c : cases) {
    GenericNpc& attacker = world.Spawn(def);
    GenericNpc& target = world.Spawn(def);
    attacker.PlayAnimation(attacker.animationTable[47], true, true, true, 0.0f);
    CharacterAnimation* entry = attacker.FindAnimationEntry(attacker.currentSequence);
    ASSERT_NE(entry, nullptr);
    entry->hasDamage = c.hasDamage;
    entry->damage = c.damage;
    attacker.ApplyHit(&target, {2.0f, 7.0f, 0.0f}, c.flags);
    // The upward part of the direction is dropped.
    EXPECT_NEAR(target.body->velocity.x, c.speed, 1e-4f);
    EXPECT_FLOAT_EQ(target.body->velocity.y, 0.0f);
  }
}

TEST_F(GenericNpcTest, HardContactsHurtOnlyWalkersAndDoors) {
  GenericNPCDef& def = world.Def("grunt");
  struct Case {
    const char* name;
    std::uint32_t type;
    float amount;
    bool hard;
    float health;
    bool collision;
  };
  const Case cases[] = {
      {"a laser kills a walker", 10, 100.0f, true, 0.0f, false},
      {"a touch never hurts a walker", 10, 0.0f, false, 100.0f, true},
      {"a laser hurts a door", 14, 30.0f, true, 70.0f, true},
      {"a touch never hurts a door", 14, 0.0f, false, 100.0f, true},
      {"other kinds ignore contacts", 0, 100.0f, true, 100.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericNpc& npc = world.Spawn(def);
    npc.characterType = c.type;
    npc.hasModelCollision = true;
    npc.OnContact(nullptr, c.amount, c.hard);
    EXPECT_FLOAT_EQ(npc.health, c.health);
    EXPECT_EQ(npc.hasModelCollision, c.collision);
  }
}

TEST_F(GenericNpcTest, OnlyOneShotRequestWaitsAtATime) {
  GenericNPCDef& def = world.Def("grunt");
  GenericNpc& npc = world.Spawn(def);
  npc.RequestShot(0, {1.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_TRUE(npc.attackRequest0);
  npc.RequestShot(0, {2.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  npc.RequestShot(1, {3.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_FALSE(npc.attackRequest1);
  EXPECT_FLOAT_EQ(npc.shotOrigin.x, 1.0f);
  // During an attack animation only the fire-anytime kinds request.
  npc.attackRequest0 = false;
  npc.PlayAnimation(npc.animationTable[48], true, true, true, 0.0f);
  npc.RequestShot(1, {4.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_FALSE(npc.attackRequest1);
  def.fireAnytime = true;
  npc.RequestShot(1, {4.0f, 0.0f, 0.0f}, ni::NiMatrix3());
  EXPECT_TRUE(npc.attackRequest1);
}

TEST_F(GenericNpcTest, ShotTowardADirectionLeavesTheAttackNode) {
  GenericNpc& npc = world.Spawn(world.Def("grunt"));
  const ni::NiPoint3 d{0.0f, 0.0f, 1.0f};
  npc.RequestShotToward(0, d);
  EXPECT_TRUE(npc.shotRequestedThisTick);
  EXPECT_TRUE(npc.shotFromAttackNode);
  ASSERT_TRUE(npc.attackRequest0);
  // Columns d, s x d and -s with s = unit(up x d): (0, 0, 1), (0, -1, 0), (-1, 0, 0).
  EXPECT_EQ(npc.shotOrientation.GetColumn(0), d);
  EXPECT_NEAR(npc.shotOrientation.GetColumn(1).y, -1.0f, 1e-6f);
  EXPECT_NEAR(npc.shotOrientation.GetColumn(2).x, -1.0f, 1e-6f);
}

// The game's generator, stepped by hand.
struct Lcg {
  std::uint32_t x;
  float Unit() {
    x = x * 214013u + 2531011u;
    return static_cast<float>((x >> 16) & 0x7fff) / 32767.0f;
  }
};

TEST_F(GenericNpcTest, ShotgunPelletsFromAFixedSeed) {
  GenericNPCDef& def = world.Def("toxic");
  auto weapon = std::make_unique<RecordingDef>("pellets");
  def.primaryWeaponDef = weapon.get();
  def.behaviourKind = 4;
  GenericNpc& npc = world.Spawn(def);
  npc.PlayAnimation(npc.animationTable[47], true, true, true, 0.0f);
  SeedRandom(1234);
  const ni::NiPoint3 origin{1.0f, 2.0f, 3.0f};
  npc.FireWeapon(4, origin, ni::NiMatrix3(), true, 0.0f);
  ASSERT_EQ(weapon->shots.size(), 5u);
  Lcg lcg{1234};
  for (const RecordingDef::Shot& shot : weapon->shots) {
    const float a1 = (2.0f * lcg.Unit() - 1.0f) * 0.09f;
    const float a2 = (2.0f * lcg.Unit() - 1.0f) * 0.09f;
    const float speed = 80.0f + 20.0f * (2.0f * lcg.Unit() - 1.0f);
    const float c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
    // Ry(a1) x Rx(a2), written out.
    const float expected[3][3] = {{c1, s1 * s2, -s1 * c2}, {0.0f, c2, s2}, {s1, -c1 * s2, c1 * c2}};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(shot.rotation.m[r][k], expected[r][k], 1e-6f);
    }
    EXPECT_FLOAT_EQ(shot.speed, speed);
    EXPECT_EQ(shot.name, "Shotgun-Laser");
    EXPECT_EQ(shot.owner, &world.level);
    // The muzzle sits 0.15 along the third column.
    EXPECT_NEAR(shot.position.z, 3.15f, 1e-6f);
  }
}

// What the NPC sets on the shots its weapon made: only lasers of a spread and projectiles of
// a burst or single shot take it as their shooter; the rest stay as the Def made them.
TEST_F(GenericNpcTest, SpawnedShotsTakeTheNpcAsShooter) {
  GenericNPCDef& def = world.Def("grunt");
  LaserDef laser("beam");
  laser.LaserDamage = 8.0f;
  laser.Speed = 50.0f;
  ProjectileDef plain("ball");  // no scene: its shots keep every field as constructed
  plain.Speed = 50.0f;
  GenericNpc& npc = world.Spawn(def);
  npc.PlayAnimation(npc.animationTable[47], true, true, true, 0.0f);
  struct Case {
    int pattern, k;
    ProjectileDef* weapon;
    float delay;
    std::size_t shots;
    bool armed;
    float speed, damage, age;
    std::int32_t blastMode;
  };
  const Case cases[] = {
      {4, 4, &laser, 0.0f, 5, true, 80.0f, 24.0f, 0.0f, Projectile::kGroundBlast},    // spread lasers
      {4, 4, &plain, 0.0f, 5, false, 0.0f, 0.0f, 0.0f, Projectile::kGroundBlast},     // spread of plain shots
      {10, 10, &plain, 0.0f, 10, true, 80.0f, 0.0f, 0.0f, Projectile::kGroundBlast},  // burst
      {10, 10, &laser, 0.0f, 10, true, 80.0f, 8.0f, 0.0f, Projectile::kGroundBlast},
      {2, 2, &plain, 0.4f, 1, true, 0.0f, 0.0f, -0.4f, Projectile::kGroundBlast},  // single: held back by the delay
      {16, 17, &plain, 0.0f, 1, true, 0.0f, 0.0f, 0.0f, Projectile::kAirBlast},    // the secondary bursts in the air
      {2, 2, &laser, 0.25f, 1, true, 50.0f, 8.0f, -0.25f, Projectile::kGroundBlast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " k " << c.k << " " << c.weapon->Name);
    world.level.DeleteAll();
    c.weapon->Speed = 50.0f;  // a spread draws its own
    def.behaviourKind = c.pattern;
    def.primaryWeaponDef = def.secondaryWeaponDef = c.weapon;
    npc.FireWeapon(c.k, {}, ni::NiMatrix3(), true, c.delay);
    std::size_t shots = 0;
    for (GameObject* o = world.level.NextObject(nullptr); o != nullptr; o = world.level.NextObject(o)) {
      auto* shot = dynamic_cast<Projectile*>(o);
      ASSERT_NE(shot, nullptr);
      ++shots;
      EXPECT_EQ(shot->shooter, c.armed ? &npc : nullptr);
      EXPECT_FLOAT_EQ(shot->speed, c.speed);
      EXPECT_FLOAT_EQ(shot->Age, c.age);
      EXPECT_EQ(shot->blastMode, c.blastMode);
      if (auto* beam = dynamic_cast<Laser*>(shot)) {
        EXPECT_FLOAT_EQ(beam->damage, c.damage);
      }
    }
    EXPECT_EQ(shots, c.shots);
  }
  world.level.DeleteAll();
  def.primaryWeaponDef = def.secondaryWeaponDef = nullptr;
}

TEST_F(GenericNpcTest, ShotNamesFollowTheBehaviourKind) {
  GenericNPCDef& def = world.Def("grunt");
  auto primary = std::make_unique<RecordingDef>("primary");
  auto secondary = std::make_unique<RecordingDef>("secondary");
  def.primaryWeaponDef = primary.get();
  def.secondaryWeaponDef = secondary.get();
  GenericNpc& npc = world.Spawn(def);
  npc.PlayAnimation(npc.animationTable[47], true, true, true, 0.0f);
  struct Case {
    int pattern, k;
    RecordingDef* weapon;
    std::size_t shots;
    const char* name;
  };
  const Case cases[] = {{2, 2, primary.get(), 1, "Enemy-Laser"},     {16, 16, primary.get(), 1, "Destructor_Laser"},
                        {12, 12, primary.get(), 1, "Orlam_Laser"},   {16, 17, secondary.get(), 1, "Enemy-Laser"},
                        {10, 10, primary.get(), 10, "Enemy-Laser"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    primary->shots.clear();
    secondary->shots.clear();
    def.behaviourKind = c.pattern;
    npc.FireWeapon(c.k, {}, ni::NiMatrix3(), true, 0.0f);
    ASSERT_EQ(c.weapon->shots.size(), c.shots);
    EXPECT_EQ(c.weapon->shots.back().name, c.name);
  }
  npc.FireWeapon(14, {}, ni::NiMatrix3(), true, 0.0f);
  EXPECT_FLOAT_EQ(npc.particleTimer, -2.5f);
}

}  // namespace
}  // namespace zov::game
