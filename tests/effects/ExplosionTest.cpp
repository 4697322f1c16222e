/*
 * Checks an explosion from the loading of its meshes to its last tick: what each kind spawns with,
 * how it ages, what it sounds like and how it shakes the camera. The fixture loads one definition
 * through a temporary stream service and registers it with the level, and the tests then spawn
 * from it directly or through the level's calls by place name. Mesh templates and spark
 * definitions are shared between explosions, so several tests check that a spawn leaves them as
 * they were. Objects are ticked through a helper that deletes them when they end.
 */
#include "effects/Explosion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EmitterDef.h"
#include "effects/ExplosionDef.h"
#include "scene/StreamService.h"
#include "script/TriggerManager.h"
#include "tests/fixtures/TestLevel.h"
#include "world/Camera.h"
#include "world/LevelServices.h"
#include "world/LightManager.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// The level's explosion definition with its meshes loaded from the test level's files.
struct ExplosionLevel : EffectsTestLevel {
  // Files named in `drop` are left out, which lets a test stop the loading partway. The service
  // must be current before the definition is made and is pumped until its requests are done.
  explicit ExplosionLevel(std::vector<std::string> drop = {}) {
    fixtures::TestLevelOptions options;
    options.explosionMeshes = true;
    options.dropFiles = std::move(drop);
    files = fixtures::WriteTestLevel(options);
    stream::Service service(files.MakeReader());
    stream::CurrentService() = &service;
    // Both callbacks capture this fixture, so it must stay where it was built.
    services.loadSound = [this](const std::string& name, unsigned streamed) { return sound.LoadSound(name, streamed != 0); };
    services.unloadSound = [this](unsigned handle) { sound.UnloadSound(handle); };
    auto made = std::make_unique<ExplosionDef>(&services);
    // The raw pointer is taken before the library receives ownership; it is valid only as long as
    // the library keeps the definition.
    def = made.get();
    library.Cached[0] = def;
    library.Add(std::move(made));
    // The limit of 40 keeps a load that never finishes from hanging the test.
    for (int pump = 0; pump < 40 && !service.IsIdle(); ++pump) service.Pump();
    // The service is a local, so the global pointer has to be cleared before the constructor
    // returns.
    stream::CurrentService() = nullptr;
    level.CameraRef = std::make_shared<Camera>(&level);
    level.LightManagerRef = std::make_shared<LightManager>();
  }
  Explosion* Spawn(int kind, ni::NiPoint3 at = {}) { return def->SpawnExplosion(level, &level, at, kind, nullptr, true); }
  // Adds each comparison as 0 or 1, to show whether spawning made duplicates under one name.
  int DefsNamed(const char* name) const {
    int count = 0;
    for (const auto& made : library.Defs) count += made->Name == name;
    return count;
  }

  fixtures::TestLevelFiles files;
  LevelServices services;
  ExplosionDef* def = nullptr;
};

TEST(ExplosionTest, LoadsTheFiveMeshesAndSharesTheGroundMeshWithTheLargeKinds) {
  ExplosionLevel level;
  EXPECT_EQ(level.sound.log.front(), "load Sounds/Level1/Generic/Xplo-1.wav");
  for (int slot = 0; slot < 5; ++slot) {
    ASSERT_TRUE(level.def->Meshes[slot]) << slot;
    EXPECT_EQ(level.def->Meshes[slot]->name, "ExpDef::Mesh" + std::to_string(slot));
    // The templates stay culled; only the clones made from them are meant to be drawn.
    EXPECT_TRUE(level.def->Meshes[slot]->flags & ni::NiAVObject::kAppCulled);
  }
  // Slots 5 to 10 hold the very pointer of slot 0, not copies of the mesh.
  for (int slot = 5; slot < 11; ++slot) EXPECT_EQ(level.def->Meshes[slot], level.def->Meshes[0]);
  EXPECT_EQ(level.def->LoadState, 11);
  EXPECT_FALSE(level.def->LoadRequest);

  // A missing file ends the loading there; explosions of the kinds without a mesh still go off.
  ExplosionLevel missing({fixtures::ExplosionMeshPaths()[2]});
  EXPECT_TRUE(missing.def->Meshes[1]);
  EXPECT_FALSE(missing.def->Meshes[2]);
  // Slot 6 borrows the ground mesh in a full load, but here loading stops before the sharing, so
  // it stays empty too.
  EXPECT_FALSE(missing.def->Meshes[6]);
  Explosion* big = missing.Spawn(6);
  EXPECT_FALSE(big->Mesh);
  EXPECT_TRUE(big->Light);
}

TEST(ExplosionTest, AirKindIsOneMeshForTwoSeconds) {
  ExplosionLevel level;
  GameObject* object = level.Spawn(1, {0, 0, 100});
  auto* air = static_cast<Explosion*>(object);
  ASSERT_TRUE(air->Mesh);
  EXPECT_NE(air->Mesh.Get(), level.def->Meshes[1].Get()) << "a clone";
  EXPECT_FALSE(air->Mesh->flags & ni::NiAVObject::kAppCulled);
  EXPECT_FALSE(air->ShockWave);
  EXPECT_FALSE(air->Light);
  EXPECT_FALSE(level.level.CameraRef->IsShaking());
  // The age is summed tick by tick: it first reaches 2.0 on the 121st tick.
  float age = 0.0f;
  // Summing in float repeats the rounding of the object's own age; dividing 2 by the tick length
  // could be one tick off.
  int expected = 0;
  while (age < 2.0f) {
    age += TickLength;
    ++expected;
  }
  // Starts at 1 because the loop body does not run for the tick that ends the object.
  int ticks = 1;
  while (EffectsTestLevel::Tick(object)) ++ticks;
  EXPECT_EQ(ticks, expected);
}

TEST(ExplosionTest, GroundKindLosesItsShockWaveFadesItsLightAndEndsAtPointNineNine) {
  ExplosionLevel level;
  GameObject* object = level.Spawn(0, {0, 0, 100});
  auto* ground = static_cast<Explosion*>(object);
  ASSERT_TRUE(ground->ShockWave);
  ASSERT_TRUE(ground->Light);
  EXPECT_EQ(ground->Light->GetParent(), ground->Node.Get());
  EXPECT_EQ(ground->Light->Range, 100.0f);
  float previousRange = 100.0f;
  int ticks = 0;
  while (true) {
    ++ticks;
    // Leaves before any check below, since the failed tick has deleted the object that `ground`
    // still points to.
    if (!EffectsTestLevel::Tick(object)) break;
    EXPECT_LT(ground->Light->Range, previousRange);
    previousRange = ground->Light->Range;
    // The range falls in a straight line with age: at 0.5 it is (1 - 0.5 / 0.99) * 100, about
    // 49.5.
    EXPECT_NEAR(ground->Light->Range, (1.0f - ground->Age / 0.99f) * 100.0f, 1e-3f);
    // With 60 ticks a second the wave is still there on tick 12, at age 0.2, and gone on tick 13,
    // at about 0.217.
    EXPECT_EQ(static_cast<bool>(ground->ShockWave), ground->Age <= 0.21f) << ground->Age;
  }
  // 59 ticks give an age of about 0.983, still short of the limit; the 60th passes it.
  EXPECT_EQ(ticks, 60) << "deleted on the tick its age reaches 0.99";
}

// Kind 7 plays at a quarter volume and sets no sound radius, whereas kind 6 sets one of 500 on one
// level name and none on another.
TEST(ExplosionTest, GreenKindIsQuietAndKeepsItsRadiusOnTheWideLevels) {
  ExplosionLevel level;
  level.level.Name = "Level1-3";
  Explosion* green = level.Spawn(7, {0, 0, 100});
  EXPECT_FALSE(green->ShockWave);
  ASSERT_EQ(level.sound.volumes.size(), 1u);
  EXPECT_EQ(level.sound.volumes[0].second, 0.25f);
  EXPECT_TRUE(level.sound.radii.empty());
  // The spawn restored the presets: the set's own colour is back for the next explosion.
  SpriteEmitterDef* fast = green->FastSparks;
  ASSERT_NE(fast, nullptr);
  // The live block is the one to check, because a green tint left there would colour the next
  // explosion's sparks.
  EXPECT_EQ(fast->LiveSprite.firstColor.g, 1.0f);
  EXPECT_EQ(fast->Live.velocityMin, 75.0f);

  level.level.Name = "level5-3";
  level.Spawn(6);
  ASSERT_EQ(level.sound.radii.size(), 1u);
  EXPECT_EQ(level.sound.radii[0].second, 500.0f);
  level.level.Name = "Level2-1";
  level.Spawn(6);
  // Still the one entry from the spawn before: on this level the radius is left alone.
  EXPECT_EQ(level.sound.radii.size(), 1u);
}

// The limit itself does not shake: 50 units away is quiet, while 40 gives an amplitude of 0.2,
// which equals 1 - 40 / 50.
TEST(ExplosionTest, ShakesTheCameraWithinFiftyUnits) {
  ExplosionLevel level;
  level.Spawn(0, {0, 0, 50});
  EXPECT_FALSE(level.level.CameraRef->IsShaking());
  level.Spawn(0, {0, 0, 40});
  EXPECT_TRUE(level.level.CameraRef->IsShaking());
  EXPECT_NEAR(level.level.CameraRef->GetShakeAmplitude(), 0.2f, 1e-6f);
}

TEST(ExplosionTest, KindsOutsideTheTableHaveNoMeshButGoOffLikeTheLargeGroundKinds) {
  ExplosionLevel level;
  // One past the last mesh slot, 10, and one before the first; neither may be used as an index
  // into the meshes.
  for (int kind : {11, -1}) {
    GameObject* object = level.Spawn(kind, {0, 0, 100});
    auto* odd = static_cast<Explosion*>(object);
    EXPECT_FALSE(odd->Mesh) << kind;
    EXPECT_FALSE(odd->ShockWave) << kind;
    EXPECT_TRUE(odd->Light) << kind;
    EXPECT_EQ(odd->Duration, 0.99f) << kind;
  }
}

// Named places at fixed points; "Wasp" is bound to a character (entry kind 5).
class PlaceTriggers : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  // Only "Crater" has a place of its own; other entries sit at the origin, so a wrong lookup shows
  // in the position.
  ni::NiPoint3 GetPosition(Trigger* entry) override { return entry->name == "Crater" ? ni::NiPoint3{0, 0, 80} : ni::NiPoint3{}; }
  // Looks without creating, unlike GetOrCreate. Pointers into the map stay valid while further
  // entries are added.
  Trigger* Find(const char* name) override { return entries.count(name) ? &entries[name] : nullptr; }
  Trigger* GetOrCreate(const char* name) override {
    Trigger& entry = entries[name];
    entry.name = name;
    return &entry;
  }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  std::map<std::string, Trigger> entries;
  std::vector<Trigger*> magnets;
};

// A character whose target point sits above its node.
class Wasp : public test::HurtCharacter {
 public:
  using HurtCharacter::HurtCharacter;
  // Differs from anything PlaceTriggers returns, so the test can tell that the character's own
  // point was used.
  ni::NiPoint3 GetTargetPoint() override { return {0, 9, 90}; }
};

TEST(ExplosionTest, NamedPlacesAndCharactersExplode) {
  ExplosionLevel level;
  auto triggers = std::make_shared<PlaceTriggers>();
  level.level.TriggerManagerRef = triggers;
  // The test never registers "Crater", so its entry comes into being through GetOrCreate during
  // this call.
  level.level.CreateExplosionAt("Crater", 6);
  GameObject* first = level.level.NextObject(nullptr);
  Explosion* big = nullptr;
  // The level's list holds other objects as well, so the explosion is picked out by type.
  for (GameObject* o = first; o != nullptr; o = level.level.NextObject(o)) {
    if (auto* found = dynamic_cast<Explosion*>(o)) big = found;
  }
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Kind, 6);
  EXPECT_EQ(big->Node->local.translation, (ni::NiPoint3{0, 0, 80}));
  EXPECT_EQ(level.sound.log.back(), "play at 1");

  auto* def = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("WaspDef")));
  auto* wasp = new Wasp(&level.level, def);
  Trigger* entry = triggers->GetOrCreate("Wasp");
  entry->kind = 5;
  entry->bound = static_cast<GameObject*>(wasp);
  level.level.CreateAirExplosion("Wasp");
  Explosion* air = nullptr;
  for (GameObject* o = level.level.NextObject(nullptr); o != nullptr; o = level.level.NextObject(o)) {
    // The kind is checked too, because the crater's explosion of kind 6 is still in the list.
    if (auto* found = dynamic_cast<Explosion*>(o); found != nullptr && found->Kind == 1) air = found;
  }
  ASSERT_NE(air, nullptr);
  EXPECT_EQ(air->Node->local.translation, (ni::NiPoint3{0, 9, 90}));
  // Unbound before the character is deleted, so the entry is not left with a dangling pointer.
  entry->bound = nullptr;
  delete static_cast<GameObject*>(wasp);

  // Without the level's explosion definition nothing happens.
  level.library.Cached[0] = nullptr;
  // An explosion would add to the sound log, so an unchanged length shows that none was made.
  const std::size_t before = level.sound.log.size();
  level.level.CreateExplosionAt("Crater", 0);
  EXPECT_EQ(level.sound.log.size(), before);
}

// The remainder runs through kinds 0 to 10 about 90 times each, yet only three definitions are
// added, all of them reused by later spawns.
TEST(ExplosionTest, AThousandExplosionsShareThreeSparkSets) {
  ExplosionLevel level;
  const std::size_t before = level.library.Defs.size();
  for (int i = 0; i < 1000; ++i) delete level.Spawn(i % 11, {0, 0, 100});
  EXPECT_EQ(level.library.Defs.size(), before + 3);
  EXPECT_EQ(level.DefsNamed("SlowParticles"), 1);
  auto* slow = level.Find<SpriteEmitterDef>("SlowParticles");
  // Read from the preset after all the spawns, green ones included, to show that no kind's
  // adjustments stay in the shared definition.
  EXPECT_EQ(slow->Preset.velocityMin, 20.0f);
  EXPECT_EQ(slow->Preset.amount, 40);
  EXPECT_EQ(slow->PresetSprite.twinkle, 1);
  EXPECT_EQ(slow->Preset.lifetimeMax, 3.5f);
}

}  // namespace
}  // namespace zov::game
