// The weapons on the loaded synthetic level: the Player's pistol breaks the crate ahead,
// shots meet the walls of each surface class, a shell leaves a scorch mark where it struck,
// a shaking laser sets off an explosion at its impact, and the level script's health volume
// takes the shots that cross it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/Ammo.h"
#include "effects/Destructable.h"
#include "effects/EffectDefFactory.h"
#include "effects/EmitterDef.h"
#include "effects/Explosion.h"
#include "effects/Laser.h"
#include "effects/MarkInstance.h"
#include "effects/ProjectileDef.h"
#include "effects/ScorchMark.h"
#include "effects/Weapon.h"
#include "script/LevelScriptTriggers.h"
#include "script/LevelTriggerManager.h"
#include "script/TriggerVolume.h"
#include "script/natives/NativeFamilies.h"
#include "tests/effects/EffectsTestLevel.h"
#include "tests/fixtures/WeaponLevel.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/CharBody.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/Stage.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

template <class T>
T* FindWeaponLevelObject(Owner& owner, const char* instanceName = nullptr) {
  for (GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
    auto* found = dynamic_cast<T*>(o);
    if (found != nullptr && (instanceName == nullptr || (o->InstanceName && *o->InstanceName == instanceName))) return found;
  }
  return nullptr;
}

// Where the objects of the def stand, the level's and its stages' (impacts join the stage
// whose room holds them).
std::vector<ni::NiPoint3> WeaponLevelSpawned(LevelData& level, const std::string& defName) {
  std::vector<ni::NiPoint3> at;
  std::vector<Owner*> owners = {&level};
  for (const std::shared_ptr<Stage>& stage : level.Stages) owners.push_back(stage.get());
  for (Owner* owner : owners) {
    for (GameObject* o = owner->NextObject(nullptr); o != nullptr; o = owner->NextObject(o)) {
      if (o->DefRef != nullptr && o->DefRef->Name == defName) at.push_back(o->Node->local.translation);
    }
  }
  return at;
}

// A rotation whose first column (the shot's flight) is the unit direction in the xz plane.
ni::NiMatrix3 WeaponLevelAim(float dx, float dz) {
  ni::NiMatrix3 m;
  ni::NiMatrix3::FromAxisAngle(m, std::atan2(dz, dx), 0, 1, 0);
  return m;
}

// TestLv with its weapons, loaded without a host, the script's triggers and natives in place.
struct LoadedWeaponLevel {
  LoadedWeaponLevel() {
    TickLength = 1.0f / 60.0f;
    fixtures::TestLevelOptions options;
    options.weapons = true;
    options.explosionMeshes = true;
    host = std::make_unique<test::HostlessTestLevel>(options);
    loaded = host->Load();
    // The Player waits in a corner, off the lines the tests shoot along.
    if (loaded && Level().Player != nullptr) Place({-15.0f, 0.0f, 15.0f});
  }
  ~LoadedWeaponLevel() { host.reset(); }
  LevelData& Level() { return host->Level(); }
  // Moves the Player with its body and brings its node's world pose up to date, as a frame does.
  void Place(const ni::NiPoint3& at) {
    Player* player = Level().Player;
    player->SetTranslate(at);
    player->SetRotate(ni::NiMatrix3::Identity());
    player->UpdateNodeTransform();
    player->Node->UpdateDownward(0.0f, true);
  }

  // A weapon of the level's definition in the Player's inventory.
  Weapon* Carried(const char* def) {
    auto* weaponDef = dynamic_cast<WeaponDef*>(Level().Defs->Find(def));
    if (weaponDef == nullptr) return nullptr;
    return dynamic_cast<Weapon*>(
        weaponDef->Spawn(Level(), Level().Player->GetInventory(), {}, ni::NiMatrix3(), def));
  }
  // The level's pistol in the Player's hand with ten shots, its fire animation running so
  // that FireWeapon shoots; null when any of it is missing. Vek's archive has no pistol
  // sequences, so its walk stands in for "pistol_fire1".
  Weapon* ReadyPistol() {
    Player* player = Level().Player;
    Weapon* pistol = Carried("pistol");
    if (pistol == nullptr || !pistol->heldModel) return nullptr;
    player->EquipWeapon(pistol);
    if (player->GetCurrentWeapon() != pistol) return nullptr;
    player->SetAmmo(0, 10);
    pistol->GetWeaponDef().Attack1Animation = fixtures::XbeBuilder::AnimationName(13);
    player->overlaySequence = player->FindSequence(pistol->GetAnimationName(1));
    return player->overlaySequence != nullptr ? pistol : nullptr;
  }
  // The health volumes once the level script has made them (it runs in the first ticks).
  std::vector<TriggerVolume*> ScriptVolumes() {
    std::vector<TriggerVolume*> volumes;
    if (!Level().ScriptTriggersRef) return volumes;
    for (int tick = 0; tick < 10 && volumes.empty(); ++tick) {
      host->TheSession().Tick();
      Level().ScriptTriggersRef->ListHealthVolumes(volumes);
    }
    return volumes;
  }
  // Where the tests shoot the script's volume from: 10 units along z from its centre.
  static ni::NiPoint3 BeforeTheTarget() {
    return {fixtures::kWeaponTarget[0], fixtures::kWeaponTarget[1], fixtures::kWeaponTarget[2] + 10.0f};
  }
  // Runs the shot a tick and a frame at a time until it is done; the frames it took.
  static int Fly(Laser* laser, int most = 600) {
    int frames = 0;
    while (laser->done == 0 && frames < most) {
      laser->Update();
      laser->PostUpdate();
      ++frames;
    }
    return frames;
  }

  std::unique_ptr<test::HostlessTestLevel> host;
  bool loaded = false;
};

TEST(WeaponLevelTest, ThePlayersPistolBreaksTheCrateAheadAndItsDropFallsToTheFloor) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  Player* player = level.Player;
  ASSERT_NE(player, nullptr);
  Stage* stage = level.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  auto* crate = FindWeaponLevelObject<Destructable>(*stage, "crate3");
  if (crate == nullptr) {
    stage->SpawnNamedInstance("crate3", true);
    crate = FindWeaponLevelObject<Destructable>(*stage, "crate3");
  }
  ASSERT_NE(crate, nullptr);
  ASSERT_TRUE(crate->box);
  ni::NiPoint3 centre;
  crate->box->GetPosition(centre);
  const float face = centre.x - 1.0f;

  weapons.Place({fixtures::kWeaponCrate[0] - 30.0f, 0.0f, fixtures::kWeaponCrate[2]});
  Weapon* pistol = weapons.ReadyPistol();
  ASSERT_NE(pistol, nullptr);
  player->FireWeapon();
  EXPECT_EQ(player->GetAmmo(0), 9);

  Laser* bolt = FindWeaponLevelObject<Laser>(level);
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(*bolt->InstanceName, "Pistol-Laser");
  EXPECT_EQ(bolt->shooter, player);
  const ni::NiPoint3 muzzle = bolt->start;
  // The muzzle is the held model's "tip", ahead of the hand that holds the pistol.
  ni::NiAVObject* hand = FindObjectByName(player->model.Get(), "R_HAND");
  ASSERT_NE(hand, nullptr);
  const ni::NiPoint3 tip{fixtures::kWeaponTip[0], fixtures::kWeaponTip[1], fixtures::kWeaponTip[2]};
  EXPECT_EQ(muzzle, hand->world.translation + tip);
  const float gap = face - muzzle.x;
  // The head runs 70 units a second with a 7-unit beam: the first frame it reaches the face.
  const int expected = static_cast<int>(std::ceil((gap - bolt->beamLength) * 60.0f / bolt->speed));
  EXPECT_EQ(LoadedWeaponLevel::Fly(bolt), expected);
  EXPECT_TRUE(crate->exploded);
  EXPECT_EQ(crate->model->childIndex, 1) << "the broken child shows";

  const std::vector<ni::NiPoint3> sparks = WeaponLevelSpawned(level, bolt->GetLaserDef().SparkEmitter->Name);
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_NEAR(sparks[0].x, face, 1e-3f);
  EXPECT_NEAR(sparks[0].z, muzzle.z, 1e-3f);
  EXPECT_TRUE(WeaponLevelSpawned(level, "Pistol_Impact").empty()) << "bodies get the NPC rows only";

  auto* drop = FindWeaponLevelObject<Ammo>(*stage);
  ASSERT_NE(drop, nullptr);
  for (int tick = 0; tick < 2000 && drop->state == Pickup::kDropping; ++tick) {
    ASSERT_TRUE(drop->Update());
    drop->PostUpdate();
  }
  ASSERT_EQ(drop->state, Pickup::kLying);
  const ni::NiPoint3 rest = drop->GetTranslate();
  EXPECT_NEAR(rest.x, fixtures::kWeaponCrate[0], 1e-3f);
  EXPECT_NEAR(rest.z, fixtures::kWeaponCrate[2], 1e-3f);
  EXPECT_GT(rest.y, 0.0f);
  EXPECT_LT(rest.y, 2.0f) << "on the floor";
}

// Fires once; returns the bolt that left (taken off the level), or null.
std::unique_ptr<Laser> FireOnce(LevelData& level) {
  level.Player->FireWeapon();
  Laser* bolt = FindWeaponLevelObject<Laser>(level);
  if (bolt != nullptr) bolt->SetOwner(nullptr);
  return std::unique_ptr<Laser>(bolt);
}

ni::NiPoint3 UnitTo(const ni::NiPoint3& from, const ni::NiPoint3& to) {
  ni::NiPoint3 d = to - from;
  ni::NiPoint3::Normalize(d);
  return d;
}

// In first person the shot leaves below and beside the eye and heads for what the eye ray
// meets (remembered as the sweep target), or for the lock-on point when that lies nearer.
TEST(WeaponLevelTest, InFirstPersonTheShotHeadsForWhatTheEyeRayMeets) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  Player* player = level.Player;
  ASSERT_NE(player, nullptr);
  ASSERT_NE(weapons.ReadyPistol(), nullptr);
  weapons.Place({0.0f, 0.0f, 0.0f});
  player->firstPerson = true;
  const float eyeHeight = player->characterDef->fpsHeight;
  ASSERT_LT(eyeHeight, fixtures::kWallHeight);
  const ni::NiPoint3 eye{0.0f, eyeHeight, 0.0f};
  const ni::NiPoint3 wall{20.0f, eyeHeight, 0.0f};  // the metal wall straight ahead
  struct Case {
    const char* what;
    bool lockedOn;
    ni::NiPoint3 aimPoint;
    ni::NiPoint3 target;
  };
  const Case cases[] = {
      {"no lock", false, {10.0f, eyeHeight + 1.0f, -2.0f}, wall},
      {"locked on nearer than the wall", true, {10.0f, eyeHeight + 1.0f, -2.0f}, {10.0f, eyeHeight + 1.0f, -2.0f}},
      {"locked on behind the wall", true, {30.0f, eyeHeight, 4.0f}, wall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ni::NiMatrix3 ahead = ni::NiMatrix3::Identity();  // the camera looks along +x
    level.CameraRef->SetStatic(nullptr, &ahead);
    player->lockedOn = c.lockedOn ? 1 : 0;
    player->aimPoint = c.aimPoint;
    player->sweepTarget = {};
    std::unique_ptr<Laser> bolt = FireOnce(level);
    ASSERT_NE(bolt, nullptr);
    const ni::NiPoint3 muzzle = eye + ni::NiPoint3{0.0f, -0.5f, 0.5f};
    EXPECT_NEAR(bolt->start.x, muzzle.x, 1e-4f);
    EXPECT_NEAR(bolt->start.y, muzzle.y, 1e-4f);
    EXPECT_NEAR(bolt->start.z, muzzle.z, 1e-4f);
    const ni::NiPoint3 expected = UnitTo(muzzle, c.target);
    EXPECT_NEAR(bolt->direction.x, expected.x, 1e-4f);
    EXPECT_NEAR(bolt->direction.y, expected.y, 1e-4f);
    EXPECT_NEAR(bolt->direction.z, expected.z, 1e-4f);
    EXPECT_NEAR(player->sweepTarget.x, wall.x, 1e-3f);
    EXPECT_NEAR(player->sweepTarget.y, wall.y, 1e-3f);
  }
}

// In third person the shot keeps the Player's heading and only rises or falls toward the
// lock-on point, led by the target's speed: |v| / 60 seconds ahead, at most 0.6 steep.
TEST(WeaponLevelTest, InThirdPersonTheShotLeadsAMovingLockOnTargetUpOrDown) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  Player* player = level.Player;
  ASSERT_NE(player, nullptr);
  Weapon* pistol = weapons.ReadyPistol();
  ASSERT_NE(pistol, nullptr);
  weapons.Place({0.0f, 0.0f, 0.0f});
  CharacterDef figure("figure");
  test::HurtCharacter target(&level, &figure);
  target.body = std::make_unique<phys::CharBody>(1.0f, 1.0f, 1.0f, nullptr);
  struct Case {
    float climb;  // the target's upward speed, units a second
    float rise;   // the shot direction's y
  };
  // Climbing 12 a second, the point is led by 12 / 60 of the distance: 0.2 up per unit.
  const float led = 0.2f / std::sqrt(1.04f);
  const Case cases[] = {{0.0f, 0.0f},
                        {12.0f, led / std::sqrt(1.0f + led * led)},
                        {-12.0f, -led / std::sqrt(1.0f + led * led)},
                        {600.0f, 0.6f / std::sqrt(1.36f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.climb);
    player->lockedOn = 1;
    player->lockOnTarget = &target;
    target.body->velocity = {0.0f, c.climb, 0.0f};
    const ni::NiPoint3 muzzle = pistol->GetTipPosition();
    player->aimPoint = muzzle + ni::NiPoint3{30.0f, 0.0f, 12.0f};  // off to the side: the heading rules
    std::unique_ptr<Laser> bolt = FireOnce(level);
    ASSERT_NE(bolt, nullptr);
    EXPECT_NEAR(bolt->direction.y, c.rise, 1e-4f);
    EXPECT_NEAR(bolt->direction.z, 0.0f, 1e-5f);
    EXPECT_GT(bolt->direction.x, 0.0f);
  }
}

// The Player's melee sweep reaches for the tip of the weapon in hand, else for the node named.
TEST(WeaponLevelTest, ThePlayersHitSweepReachesForTheTipOfTheWeaponInHand) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  Player* player = weapons.Level().Player;
  ASSERT_NE(player, nullptr);
  ni::NiAVObject* hand = FindObjectByName(player->model.Get(), "R_HAND");
  ASSERT_NE(hand, nullptr);
  player->HitSweep("R_HAND", 1.0f, 0, true);
  EXPECT_EQ(player->sweepTarget, hand->world.translation);
  Weapon* pistol = weapons.Carried("pistol");
  ASSERT_NE(pistol, nullptr);
  player->EquipWeapon(pistol);
  player->HitSweep("R_HAND", 1.0f, 0, true);
  EXPECT_EQ(player->sweepTarget, pistol->GetTipPosition());
  EXPECT_NE(player->sweepTarget, hand->world.translation);
}

// The level's four weapon definitions: their kinds, held models with a muzzle, and the shots
// a weapon of each kind fires.
TEST(WeaponLevelTest, TheFourWeaponDefinitionsGiveTheirKindsMuzzlesAndShots) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  struct Case {
    const char* def;
    std::int32_t kind;
    const char* shot;
    std::int32_t ammoSlot;
  };
  for (const Case& c : {Case{"pistol", Weapon::kPistol, "LaserDef", 0}, Case{"shotgun", Weapon::kShotgun, "LaserDef", 1},
                        Case{"railgun", Weapon::kRailgun, "RailDef", 2},
                        Case{"machinegun", Weapon::kMachineGun, "LaserDef", 3}}) {
    auto* def = dynamic_cast<WeaponDef*>(weapons.Level().Defs->Find(c.def));
    ASSERT_NE(def, nullptr) << c.def;
    EXPECT_EQ(def->WeaponKind, c.kind) << c.def;
    ASSERT_TRUE(def->HeldModel) << c.def;
    EXPECT_NE(FindObjectByName(def->HeldModel.Get(), "tip"), nullptr) << c.def;
    Weapon* weapon = weapons.Carried(c.def);
    ASSERT_NE(weapon, nullptr) << c.def;
    EXPECT_EQ(weapon->ammoSlot, c.ammoSlot) << c.def;
    ASSERT_NE(weapon->primaryLaser, nullptr) << c.def;
    EXPECT_EQ(weapon->primaryLaser->GetTypeName(), c.shot) << c.def;
  }
}

// Each wall shot by a plain pistol bolt from the room's middle, above every body.
TEST(WeaponLevelTest, BoltsMeetTheWallsByTheirSurfaceClass) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  EXPECT_EQ(level.MaterialIds[0], 1u) << "Metal";
  EXPECT_EQ(level.MaterialIds[2], 7u) << "Water";
  EXPECT_EQ(level.MaterialIds[3], 4u) << "Lava";
  Weapon* pistol = weapons.Carried("pistol");
  ASSERT_NE(pistol, nullptr);
  auto* marks = dynamic_cast<MarkInstance*>(level.MarkEffect.get());
  ASSERT_NE(marks, nullptr);
  struct Case {
    const char* wall;
    float dx, dz;
    std::size_t metal, generic, splash, impact, mark;
  };
  // Metal sparks; lava splashes without an impact or mark; water counts as solid.
  for (const Case& c : {Case{"Metal", 1, 0, 1, 0, 0, 1, 1}, Case{"Lava", -1, 0, 0, 1, 1, 0, 0},
                        Case{"Water", 0, 1, 0, 1, 0, 1, 1}, Case{"Stone", 0, -1, 0, 1, 0, 1, 1}}) {
    const auto count = [&](const char* def) { return WeaponLevelSpawned(level, def).size(); };
    const auto marked = [&] {
      std::size_t n = 0;
      for (ScorchMark* mark : marks->Slots) n += mark != nullptr;
      return n;
    };
    const std::size_t metal = count("effect_metal"), generic = count("effect_generic"),
                      smoke = count("effect_smoke"), splash = count("Shoot_Splash"),
                      impact = count("Pistol_Impact"), mark = marked();
    const ni::NiPoint3 from{0, 8, 0};
    auto* bolt = static_cast<Laser*>(
        pistol->primaryLaser->Spawn(level, &level, from, WeaponLevelAim(c.dx, c.dz), "Pistol-Laser"));
    EXPECT_NEAR(bolt->hitDistance, 20.0f, 1e-3f) << c.wall;
    LoadedWeaponLevel::Fly(bolt);
    EXPECT_EQ(count("effect_metal") - metal, c.metal) << c.wall;
    EXPECT_EQ(count("effect_generic") - generic, c.generic) << c.wall;
    EXPECT_EQ(count("effect_smoke") - smoke, 1u) << c.wall;
    EXPECT_EQ(count("Shoot_Splash") - splash, c.splash) << c.wall;
    EXPECT_EQ(count("Pistol_Impact") - impact, c.impact) << c.wall;
    EXPECT_EQ(marked() - mark, c.mark) << c.wall;
    const std::vector<ni::NiPoint3> smokes = WeaponLevelSpawned(level, "effect_smoke");
    EXPECT_NEAR(smokes.back().x, 20.0f * c.dx, 1e-3f) << c.wall;
    EXPECT_NEAR(smokes.back().z, 20.0f * c.dz, 1e-3f) << c.wall;
  }
}

// A shell with the "Granate" scene flies at the metal wall and explodes on contact: the
// level's explosion goes off and a scorch mark lies on the wall where it struck, facing out.
TEST(WeaponLevelTest, AShellLeavesAScorchMarkWhereItStruckTheWall) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  auto* marks = dynamic_cast<MarkInstance*>(level.MarkEffect.get());
  ASSERT_NE(marks, nullptr);
  ASSERT_NE(level.FindEffectNode("Granate"), nullptr);
  struct Case {
    std::int32_t scorchKind;
    std::size_t marks;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}}) {
    auto made = std::make_unique<ProjectileDef>("Shell" + std::to_string(c.scorchKind));
    ProjectileDef* def = made.get();
    level.Defs->Add(std::move(made));
    // Speed 3 a tick, explode on contact, lifetime 10 s, blast radius 10 of 100, 50, 25.
    const float record[9] = {3.0f, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 100.0f, 50.0f, 25.0f};
    std::uint32_t words[9];
    std::memcpy(words, record, sizeof words);
    words[1] = 1;
    def->Configure(level.FindEffectNode("Granate"), words);
    def->ScorchKind = c.scorchKind;
    std::size_t before = 0;
    for (ScorchMark* mark : marks->Slots) before += mark != nullptr;

    auto* shell = static_cast<Projectile*>(def->Spawn(level, &level, {0, 5, 0}, WeaponLevelAim(1, 0), "shell"));
    ASSERT_TRUE(shell->model);
    EXPECT_EQ(shell->model->name, "Granate");
    for (int frame = 0; frame < 20 && shell->exploded == 0; ++frame) {
      shell->Update();
      shell->PostUpdate();
    }
    ASSERT_EQ(shell->exploded, 1) << c.scorchKind;
    EXPECT_EQ(shell->hitPoint, (ni::NiPoint3{20, 5, 0}));
    bool blast = false;
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      blast = blast || (dynamic_cast<Explosion*>(o) != nullptr && o->InstanceName &&
                        *o->InstanceName == "ProjectileExplosion");
    }
    EXPECT_TRUE(blast);
    std::vector<ScorchMark*> madeMarks;
    for (ScorchMark* mark : marks->Slots) {
      if (mark != nullptr) madeMarks.push_back(mark);
    }
    ASSERT_EQ(madeMarks.size() - before, c.marks) << c.scorchKind;
    if (c.marks == 0) continue;
    const ScorchMark* mark = madeMarks.back();
    EXPECT_EQ(mark->Node->local.translation, (ni::NiPoint3{20, 5, 0}));
    const ni::NiPoint3 facing = mark->Node->local.rotation.GetColumn(2);
    EXPECT_NEAR(facing.x, -1.0f, 1e-5f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
  }
}

// The level script makes "Target" a health volume; a bolt crossing it spends its damage on it
// and a rail shot from the Player's hands takes the rail definition's damage off the rest.
TEST(WeaponLevelTest, TheScriptsHealthVolumeTakesTheShotsThatCrossIt) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  ASSERT_TRUE(level.ScriptTriggersRef);
  const std::vector<TriggerVolume*> volumes = weapons.ScriptVolumes();
  ASSERT_EQ(volumes.size(), 1u);
  TriggerVolume* target = volumes[0];
  EXPECT_EQ(target->health, fixtures::kWeaponTargetHealth);
  const ni::NiPoint3 from = LoadedWeaponLevel::BeforeTheTarget();

  Weapon* pistol = weapons.Carried("pistol");
  ASSERT_NE(pistol, nullptr);
  auto* bolt = static_cast<Laser*>(pistol->primaryLaser->Spawn(level, &level, from, WeaponLevelAim(0, -1), "bolt"));
  ASSERT_EQ(bolt->damage, 20.0f);  // the pistol laser's own
  LoadedWeaponLevel::Fly(bolt);
  EXPECT_EQ(target->health, fixtures::kWeaponTargetHealth - 20.0f);

  Weapon* railgun = weapons.Carried("railgun");
  ASSERT_NE(railgun, nullptr);
  railgun->primaryLaser->LaserDamage = 10.0f;
  auto* loose = railgun->primaryLaser->Spawn(level, &level, from, WeaponLevelAim(0, -1), "loose");
  EXPECT_EQ(target->health, fixtures::kWeaponTargetHealth - 20.0f) << "a shot nobody holds passes volumes";
  auto* held = static_cast<Laser*>(
      railgun->primaryLaser->Spawn(level, level.Player->GetInventory(), from, WeaponLevelAim(0, -1), "held"));
  EXPECT_EQ(target->health, fixtures::kWeaponTargetHealth - 30.0f);
  EXPECT_LT(held->beamLength, 10.0f) << "the line ends at the volume";
  (void)loose;
}

// Each gun in the Player's hands, fired through its own firing at the script's health volume
// (one the Player may damage): every shot that crosses it takes its damage off, the rail shot
// as it is made, the bolts and pellets as they arrive.
TEST(WeaponLevelTest, EveryGunInThePlayersHandsHurtsTheVolumeThePlayerMayDamage) {
  struct Case {
    const char* def;
    float loss;  // below 0: the shot definition's own damage
  };
  for (const Case& c : {Case{"pistol", 20.0f}, Case{"shotgun", 67.5f}, Case{"machinegun", 20.0f},
                        Case{"railgun", -1.0f}}) {
    SCOPED_TRACE(c.def);
    LoadedWeaponLevel weapons;
    ASSERT_TRUE(weapons.loaded);
    LevelData& level = weapons.Level();
    const std::vector<TriggerVolume*> volumes = weapons.ScriptVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    TriggerVolume* target = volumes[0];
    ASSERT_TRUE(target->playerMayDamage);
    Session& session = weapons.host->TheSession();
    for (int frame = 0; frame < 600 && !session.IsPlayable(); ++frame) {
      session.Tick();
      session.Draw(TickLength);
    }
    ASSERT_TRUE(session.IsPlayable());
    // The script's volume falls to a single shotgun blast; the whole of each gun's damage is
    // wanted here.
    target->health = 1000.0f;
    Weapon* gun = weapons.Carried(c.def);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->primaryLaser, nullptr);
    level.Player->SetAmmo(gun->ammoSlot, 10);
    const float loss = c.loss < 0.0f ? gun->primaryLaser->LaserDamage : c.loss;
    gun->Fire(LoadedWeaponLevel::BeforeTheTarget(), WeaponLevelAim(0, -1), 0, 0.0f);
    // The shots fly in the program's frames: the Session's tick, then its frame.
    for (int frame = 0; frame < 60; ++frame) {
      session.Tick();
      session.Draw(TickLength);
    }
    EXPECT_NEAR(1000.0f - target->health, loss, 1e-3f);
  }
}

// Two bolts of a burst aim at the script's health volume on their first frames; the first
// arrives, then the script deletes the volume and makes another far off the line (the heap may
// give it the old one's place). The second bolt, arriving, hurts neither.
TEST(WeaponLevelTest, ABoltWhoseVolumeTheScriptDeletedInFlightHurtsNoOtherVolume) {
  LoadedWeaponLevel weapons;
  ASSERT_TRUE(weapons.loaded);
  LevelData& level = weapons.Level();
  auto* triggers = dynamic_cast<LevelScriptTriggers*>(level.ScriptTriggersRef.get());
  ASSERT_NE(triggers, nullptr);
  const std::vector<TriggerVolume*> volumes = weapons.ScriptVolumes();
  ASSERT_EQ(volumes.size(), 1u);
  TriggerVolume* target = volumes[0];
  const ni::NiPoint3 from = LoadedWeaponLevel::BeforeTheTarget();
  Weapon* pistol = weapons.Carried("pistol");
  ASSERT_NE(pistol, nullptr);
  auto* first = static_cast<Laser*>(pistol->primaryLaser->Spawn(level, &level, from, WeaponLevelAim(0, -1), "first"));
  auto* second = static_cast<Laser*>(pistol->primaryLaser->Spawn(level, &level, from, WeaponLevelAim(0, -1), "second"));
  first->PostUpdate();
  second->PostUpdate();
  LoadedWeaponLevel::Fly(first);
  ASSERT_EQ(target->health, fixtures::kWeaponTargetHealth - 20.0f);

  // What the volume natives do: the delete frees the volume at once, the new one takes the
  // same shape 500 units along x with the new health.
  const TriggerVolume shape = *target;
  triggers->Delete(target->record);
  TriggerVolume* far = triggers->Create(shape.kind, 112, shape.tag);
  ASSERT_NE(far, nullptr);
  far->centre = shape.centre + ni::NiPoint3{500.0f, 0.0f, 0.0f};
  far->halfExtents = shape.halfExtents;
  far->axes = shape.axes;
  far->radius = shape.radius;
  far->playerMayDamage = shape.playerMayDamage;
  far->othersMayDamage = shape.othersMayDamage;
  far->health = 100.0f;
  LoadedWeaponLevel::Fly(second);
  EXPECT_EQ(second->done, 1);
  EXPECT_EQ(far->health, 100.0f);
}

}  // namespace
}  // namespace zov::game
