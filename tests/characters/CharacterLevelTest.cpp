#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "effects/EffectDefFactory.h"
#include "effects/Ripple.h"
#include "scene/NiBsp.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiSourceTexture.h"
#include "tests/characters/CharacterTestKit.h"
#include "effects/Liquid.h"
#include "effects/LiquidResource.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/world/PlayedLevel.h"
#include "world/Camera.h"
#include "world/CharBody.h"
#include "world/DefLibrary.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::Anim;

// A character spawned as soon as its Def exists, before the archive can have arrived.
class EarlyCharacter : public test::TestCharacter {
 public:
  EarlyCharacter(LevelData* level, CharacterDef* def, std::vector<EarlyCharacter*>* started)
      : TestCharacter(level, def), started(started) {}
  void Init() override {
    started->push_back(this);
    Character::Init();
  }
  std::vector<EarlyCharacter*>* started;
};

TEST(CharacterLevelTest, VeksArchiveArrivesThroughTheLevelsQueue) {
  test::LoadAnimationNames();
  std::vector<EarlyCharacter*> made;
  std::vector<EarlyCharacter*> started;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  std::vector<std::string> reads;
  LevelLoadOptions options;
  LoadedLevel loaded;
  // Two characters of Vek's Def wait for the archive: made while its file is read.
  options.readFile = [&, read = files.MakeReader(&reads)](const std::string& name, std::vector<std::uint8_t>& out) {
    if (name == "Chars\\vek.ucf") {
      auto* character = dynamic_cast<CharacterDef*>(loaded.defs->Find("vek"));
      EXPECT_NE(character, nullptr);
      if (character != nullptr) {
        for (int i = 0; i < 2; ++i) made.push_back(new EarlyCharacter(loaded.level.get(), character, &started));
      }
    }
    return read(name, out);
  };
  ASSERT_TRUE(LoadLevel("TestLv", options, loaded)) << loaded.error;

  auto* vek = dynamic_cast<PlayerDef*>(loaded.defs->Find("vek"));
  ASSERT_NE(vek, nullptr);
  EXPECT_EQ(vek->archivePath, "");
  EXPECT_EQ(vek->animations.size(), 3u);
  ASSERT_TRUE(vek->Model);
  EXPECT_EQ(vek->Model->name, "CharacterDef::vek");
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "Chars\\vek.ucf"), 1);
  // The waiting characters start in the order they were spawned, as Vek by the root bone.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(started, made);
  for (EarlyCharacter* character : made) {
    EXPECT_EQ(character->characterType, 1u);
    EXPECT_TRUE(character->model);
    EXPECT_NE(character->FindSequence(Anim(13).c_str()), nullptr);
  }
}

// A character standing on the synthetic level's floor: a body of its own in the level's
// physics world, and the player's surface-damage clock as the Player keeps it.
class FloorWalker : public test::TestCharacter {
 public:
  FloorWalker(LevelData* level, CharacterDef* def, const ni::NiPoint3& foot) : TestCharacter(level, def) {
    body = std::make_unique<phys::CharBody>(def->boundWidth, boundHeight, def->boundDepth, level->PhysicRef.get());
    body->owner = this;
    SetTranslate(foot);
  }
  float GetLastSurfaceDamageTime() override { return lastSurfaceDamage; }
  void SetLastSurfaceDamageTime(float time) override { lastSurfaceDamage = time; }
  float lastSurfaceDamage = kNoSurfaceDamageTime;
};

// The synthetic level with its floor patches, loaded for real and ticked by its Session:
// both character phases and the physics step between them.
struct FloorPatchLevel {
  explicit FloorPatchLevel(const std::string& name = "TestLv") {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.levelName = name;
    options.floorPatches = true;
    options.fullEffects = true;
    files = fixtures::WriteTestLevel(options);
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    ok = LoadLevel(name, load, loaded);
    npcDef.maxHealth = 100.0f;
    // Narrow enough to stand inside one cell of the floor.
    npcDef.boundWidth = npcDef.boundDepth = 0.5f;
  }
  ~FloorPatchLevel() {
    walkers.clear();
    // The other tests of this program run without the effects (with them, the level's
    // crate would stand in the way as a real static).
  }
  LevelData& level() { return *loaded.level; }
  FloorWalker* Add(CharacterDef* def, const ni::NiPoint3& foot) {
    walkers.push_back(std::make_unique<FloorWalker>(&level(), def, foot));
    return walkers.back().get();
  }
  FloorWalker* Add(CharacterDef* def, const char* patch, float height = 0.0f) {
    for (const fixtures::FloorPatch& p : fixtures::kFloorPatches) {
      if (std::string(p.name) == patch) {
        walkers.push_back(std::make_unique<FloorWalker>(&level(), def, ni::NiPoint3{p.x, height, p.z}));
      }
    }
    return walkers.back().get();
  }
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) loaded.session->Update();
  }

  fixtures::TestLevelFiles files;
  LoadedLevel loaded;
  bool ok = false;
  GenericNPCDef npcDef{"grunt"};
  std::vector<std::unique_ptr<FloorWalker>> walkers;
};

TEST(CharacterLevelTest, HurtingPatchesCostTheSurfaceDamageOnceASecondOrEveryTwo) {
  // Level1-1 names the hurting flag its every-two-seconds damage type.
  for (const char* name : {"TestLv", "Level1-1"}) {
    SCOPED_TRACE(name);
    FloorPatchLevel lv(name);
    ASSERT_TRUE(lv.ok) << lv.loaded.error;
    const bool everyTwo = lv.level().DamageTypeIds[7] == 0x04;
    EXPECT_EQ(everyTwo, std::string(name) == "Level1-1");
    auto* vek = dynamic_cast<PlayerDef*>(lv.loaded.defs->Find("vek"));
    ASSERT_NE(vek, nullptr);
    FloorWalker* hero = lv.Add(vek, "hurting");
    hero->health = 1000.0f;
    std::vector<float> hits;
    for (int tick = 0; tick < 5 * 60; ++tick) {
      const float before = hero->health;
      lv.Tick();
      if (hero->health < before) {
        EXPECT_FLOAT_EQ(before - hero->health, lv.level().MaterialDamage);
        hits.push_back(hero->clock);
      }
    }
    ASSERT_EQ(hits.size(), everyTwo ? 3u : 5u);
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_NEAR(hits[i] - hits[i - 1], everyTwo ? 2.0f : 1.0f, 0.05f);
  }
}

TEST(CharacterLevelTest, TheDeadlyPatchKillsAndTheDeadFallUntilTheyLandThenSleep) {
  FloorPatchLevel lv;
  ASSERT_TRUE(lv.ok) << lv.loaded.error;
  FloorWalker* victim = lv.Add(&lv.npcDef, "deadly");
  victim->health = 100.0f;
  // A corpse out of action (type 11 is so while dead) dropped from 5 units up.
  FloorWalker* corpse = lv.Add(&lv.npcDef, "water", 5.0f);
  corpse->characterType = 11;
  corpse->health = 0.0f;
  lv.Tick(2);
  EXPECT_FLOAT_EQ(victim->health, 0.0f);
  EXPECT_EQ(victim->deathKind, 9u);
  EXPECT_TRUE(corpse->body->active) << "a dead body keeps falling";
  EXPECT_LT(corpse->GetTranslate().y, 5.0f);
  int ticks = 0;
  while (corpse->body->active && ticks < 5 * 60) {
    lv.Tick();
    ++ticks;
  }
  EXPECT_FALSE(corpse->body->active);
  EXPECT_NEAR(corpse->GetTranslate().y, 0.0f, 0.1f);
  const ni::NiPoint3 rest = corpse->GetTranslate();
  lv.Tick(30);
  EXPECT_EQ(corpse->GetTranslate(), rest);
  EXPECT_FALSE(corpse->body->active);
}

TEST(CharacterLevelTest, LiquidPatchesSplashOnEntryAndRippleOnlyWhileMoving) {
  FloorPatchLevel lv;
  ASSERT_TRUE(lv.ok) << lv.loaded.error;
  // The ripples' texture, which the synthetic level's effects scene does not hold.
  ni::NiPointer<ni::NiSourceTexture> rippleTexture = ni::NiNew<ni::NiSourceTexture>();
  rippleTexture->name = "Ripple_white_circle.tga";
  lv.level().Textures.push_back(rippleTexture);
  int ripples = 0;
  for (const auto& [patch, splash] : {std::pair{"water", "Water_Splash"}, std::pair{"lava", "Lava_Splash"}}) {
    SCOPED_TRACE(patch);
    // Splashes and ripples are counted as they appear from one tick to the next: a freed
    // one's memory may hold the next one.
    std::set<GameObject*> present;
    std::set<GameObject*> presentRipples;
    std::size_t splashes = 0;
    const char* const splashName = splash;
    auto tick = [&](int ticks, const ni::NiPoint3& velocity) {
      for (int i = 0; i < ticks; ++i) {
        lv.walkers.back()->body->velocity = velocity;
        lv.Tick();
        std::set<GameObject*> now;
        std::set<GameObject*> nowRipples;
        for (GameObject* o = lv.level().CurrentStage->NextObject(nullptr); o != nullptr;
             o = lv.level().CurrentStage->NextObject(o)) {
          if (o->DefRef->Name == splashName) now.insert(o);
          // Only the wader's: the level's own Player may wade where "Start" put it.
          const ni::NiPoint3 d = o->GetTranslate() - lv.walkers.back()->GetTranslate();
          if (dynamic_cast<Ripple*>(o) != nullptr && d.x * d.x + d.z * d.z < 9.0f) nowRipples.insert(o);
        }
        for (GameObject* o : now) splashes += present.count(o) == 0 ? 1 : 0;
        for (GameObject* o : nowRipples) ripples += presentRipples.count(o) == 0 ? 1 : 0;
        present = std::move(now);
        presentRipples = std::move(nowRipples);
      }
    };
    ripples = 0;
    // Off the cell's diagonal, on the side of its first triangle: the body records one
    // floor contact, and the splash needs the triangle right below the feet to be that one.
    FloorWalker* wader = lv.Add(&lv.npcDef, patch);
    const ni::NiPoint3 in = wader->GetTranslate() + ni::NiPoint3{-0.2f, 0.0f, 0.2f};
    wader->SetTranslate(in);
    tick(60, {});
    EXPECT_EQ(splashes, 1u) << "standing still";
    EXPECT_EQ(ripples, 0);
    wader->SetTranslate({in.x, 0.0f, in.z + 8.0f});  // onto a plain cell
    tick(5, {});
    EXPECT_FALSE(wader->splashSpawned);
    wader->SetTranslate({in.x - 0.5f, 0.0f, in.z});
    tick(30, {3.0f, 0.0f, 0.0f});
    EXPECT_EQ(splashes, 2u) << "entering again";
    EXPECT_GE(ripples, 1) << "wading above 2.5 units a second";
    lv.walkers.pop_back();
  }
}

// A quad of two triangles from its four corners, as a moving collision mesh of the level
// (its triangles flagged), placed under `parent` at `at`.
ni::NiPointer<ni::NiTriShape> AddMovingQuad(ni::NiNode& parent, const ni::NiPoint3& at,
                                            std::vector<ni::NiPoint3> corners, std::uint16_t flags) {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->triangleCount = 2;
  data->vertices = std::move(corners);
  data->triangleList = {0, 1, 2, 0, 2, 3};
  ni::NiPoint3 centre;
  for (const ni::NiPoint3& c : data->vertices) centre = centre + c * 0.25f;
  data->modelBound.center = centre;
  for (const ni::NiPoint3& c : data->vertices) {
    const ni::NiPoint3 d = c - centre;
    data->modelBound.radius = std::max(data->modelBound.radius, std::sqrt(d.Dot(d)));
  }
  auto quad = ni::NiNew<ni::NiTriShape>();
  quad->data = data;
  parent.AttachChild(quad.Get());
  parent.local.translation = at;
  parent.UpdateDownward(0.0f, true);
  ni::NiBsp::GetListHead()->AddMeshes(&parent, flags);
  // A record is filed in the tree once its shape has moved from where it was filed last.
  ni::NiBsp::UpdateMovedMeshes();
  return quad;
}

// A character that records the contacts made with it and the hits its sweeps land.
class Mount : public test::TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void OnContact(Character* other, float value, bool flag) override {
    contacts.push_back(other);
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(flag);
  }
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t) override {
    hits.push_back({target, direction});
  }
  std::vector<Character*> contacts;
  std::vector<std::pair<GameObject*, ni::NiPoint3>> hits;
};

TEST(CharacterLevelTest, StandingOnACharactersMeshTouchesItOnceAndEndsTheContactPass) {
  FloorPatchLevel lv;
  ASSERT_TRUE(lv.ok) << lv.loaded.error;
  auto* vek = dynamic_cast<PlayerDef*>(lv.loaded.defs->Find("vek"));
  ASSERT_NE(vek, nullptr);
  Mount mount(&lv.level(), &lv.npcDef);
  const ni::NiPoint3 spot{-14.0f, 0.0f, 6.0f};
  AddMovingQuad(*mount.Node, spot + ni::NiPoint3{0.0f, 0.5f, 0.0f}, {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}},
                0x80);
  FloorWalker* hero = lv.Add(vek, spot + ni::NiPoint3{0.0f, 1.0f, 0.0f});
  hero->health = 100.0f;
  // The mesh's contact first, then a deadly one that the contact leaves unread.
  auto contacts = [&] {
    hero->body->contactFlagBytes[0] = 0x80;
    hero->body->contactFlagBytes[1] = 0x08;
    hero->body->contactFlagBytes[2] = phys::CharBody::kEmptySlot;
  };
  for (int tick = 1; tick <= 2; ++tick) {
    contacts();
    hero->UpdateSurfaceReactions();
    ASSERT_EQ(mount.contacts.size(), static_cast<std::size_t>(tick));
    EXPECT_EQ(mount.contacts.back(), hero);
    EXPECT_FLOAT_EQ(hero->health, 100.0f);
  }
  // With the mesh gone from under the feet the pass goes on to the deadly contact.
  mount.Node->local.translation.y = -50.0f;
  mount.Node->UpdateDownward(0.0f, true);
  ni::NiBsp::UpdateMovedMeshes();
  contacts();
  hero->UpdateSurfaceReactions();
  EXPECT_EQ(mount.contacts.size(), 2u);
  EXPECT_FLOAT_EQ(hero->health, 0.0f);
  ni::NiBsp::GetListHead()->RemoveMeshes(mount.Node.Get());
}

TEST(CharacterLevelTest, AWallInFrontOfTheSweepIsHitOnceBeforeTheBodies) {
  FloorPatchLevel lv;
  ASSERT_TRUE(lv.ok) << lv.loaded.error;
  // A wall across z = 2 in front of a fighter at the origin of a plain cell row, its fist
  // at 1.5 units up beyond the wall.
  ni::NiPointer<ni::NiNode> wallNode = ni::NiNew<ni::NiNode>();
  AddMovingQuad(*wallNode, {-14.0f, 0.0f, 2.0f}, {{-3, 0, 0}, {-3, 4, 0}, {3, 4, 0}, {3, 0, 0}}, 0);
  Mount fighter(&lv.level(), &lv.npcDef);
  fighter.body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, lv.level().PhysicRef.get());
  fighter.body->owner = &fighter;
  fighter.SetTranslate({-14.0f, 0.0f, 0.0f});
  fighter.boundCenter = 1.5f;
  ni::NiPointer<ni::NiNode> fist = ni::NiNew<ni::NiNode>();
  fist->world.translation = {-14.0f, 1.5f, 4.0f};
  fighter.tipNodes = {fist.Get()};
  auto smacks = [&] {
    int n = 0;
    for (GameObject* o = lv.level().CurrentStage->NextObject(nullptr); o != nullptr;
         o = lv.level().CurrentStage->NextObject(o)) {
      n += o->DefRef->Name == "Smack_Impact" ? 1 : 0;
    }
    return n;
  };
  ASSERT_NE(lv.level().Defs->Find("Smack_Impact"), nullptr);
  fighter.HitSweep("tip", 1.0f, 0, false);
  ASSERT_EQ(fighter.hits.size(), 1u);
  EXPECT_EQ(fighter.hits[0].first, nullptr);
  EXPECT_NEAR(std::fabs(fighter.hits[0].second.z), 1.0f, 1e-5f);
  EXPECT_EQ(smacks(), 1);
  // Without the wall nothing is hit at all.
  wallNode->local.translation.y = -50.0f;
  wallNode->UpdateDownward(0.0f, true);
  ni::NiBsp::UpdateMovedMeshes();
  fighter.HitSweep("tip", 1.0f, 0, false);
  EXPECT_EQ(fighter.hits.size(), 1u);
  EXPECT_EQ(smacks(), 1);
  ni::NiBsp::GetListHead()->RemoveMeshes(wallNode.Get());
}


// A glance away and back through the level's own draw: the camera turned round for one frame
// (as a script's static camera turns it, the chase given back after it), or the view from
// Vek's eyes for 30 frames. The level's dynamic node, under which the objects of the stage
// hang, lies wholly in view in the chase: afterwards what counted as visible before counts as
// visible again, and what reads the count works again: Vek's light follows the level's light
// that the script turns red, the lava scrolls and draws again.
TEST(CharacterLevelTest, AfterAGlanceAwayAndBackWhatIsInViewCountsAsVisibleAgain) {
  test::LoadAnimationNames();
  constexpr float kRedAfter = 3.0f;  // seconds of play before the script turns the light red
  fixtures::ScriptImageBuilder b;
  b.GlobalsSize(8);
  b.PushString("StageA");
  b.Native(0, 321);  // ZsRespawnStage: the stage's pickups
  b.PopBlock(fixtures::ScriptImageBuilder::kGlobals, 4, 4);
  test::WaitSeconds(b, kRedAfter);
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) b.PushFloat(f);
  b.Native(0, 273);  // ZsSetFixedLightType3: no sun, a red ambient
  test::SetScriptGlobal(b, 0, 1);
  b.End();
  fixtures::TestLevelOptions options;
  options.worldObjects = true;
  options.fullEffects = true;  // the liquids' Defs
  options.npcs = true;
  options.breakables = true;  // the pickups
  options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);

  enum Glance { kTurnedRound, kFromTheEyes };
  for (Glance glance : {kTurnedRound, kFromTheEyes}) {
    const char* what = glance == kTurnedRound ? "turned round" : "from the eyes";
    fixtures::RecordingGameSound sound;
    test::PlayedLevel played(files, sound);
    ASSERT_TRUE(played.Ok());
    LevelData& level = played.Level();
    Player* vek = level.Player;
    ASSERT_NE(vek, nullptr);
    input::Pad& pad = *level.Pads->pads[0];
    pad.present = true;
    for (int i = 0; i < 30; ++i) played.Frame();
    ASSERT_TRUE(vek->body->grounded) << what;

    // What reads the count: the objects' nodes the stage placed, and the lava's surface.
    std::vector<std::pair<std::string, ni::NiAVObject*>> readers{{"vek", vek->Node.Get()}};
    Liquid* lava = nullptr;
    auto collect = [&](const Owner& owner) {
      for (GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        if (auto* liquid = dynamic_cast<Liquid*>(o); liquid != nullptr && liquid->Surface) {
          readers.emplace_back(liquid->DefRef->Name + " surface", liquid->Surface.Get());
          if (liquid->DefRef->Name == "Liquid_Lava") lava = liquid;
        } else if (o->Node && o != vek) {
          readers.emplace_back(o->DefRef->Name, o->Node.Get());
        }
      }
    };
    collect(level);
    for (const auto& stage : level.Stages) collect(*stage);
    for (Character* character : level.Characters) {
      if (character != vek) readers.emplace_back(character->DefRef->Name, character->Node.Get());
    }
    ASSERT_NE(lava, nullptr) << what;
    std::vector<std::string> seen;
    for (const auto& [name, node] : readers) {
      if (node->culledFrames == 0) seen.push_back(name);
    }
    ASSERT_NE(std::find(seen.begin(), seen.end(), "Liquid_Lava surface"), seen.end()) << what;

    if (glance == kTurnedRound) {
      Camera& camera = *level.CameraRef;
      ni::NiMatrix3 round = camera.GetRotation();
      round.SetColumn(0, -round.GetColumn(0));
      round.SetColumn(2, -round.GetColumn(2));
      const ni::NiPoint3 at = camera.GetPosition();
      camera.SetStatic(&at, &round);
      played.Frame();
      camera.SetChaseTarget(vek);
    } else {
      const unsigned view = vek->controlMap.current[20];
      pad.buttons[view].value = 1.0f;
      played.Frame();
      pad.buttons[view].value = 0.0f;
      ASSERT_TRUE(vek->firstPerson) << what;
      for (int i = 0; i < 29; ++i) played.Frame();
      EXPECT_NE(vek->Node->culledFrames, 0) << "hidden in the view from the eyes";
      pad.buttons[view].value = 1.0f;
      played.Frame();
      pad.buttons[view].value = 0.0f;
      ASSERT_FALSE(vek->firstPerson) << what;
    }
    ASSERT_EQ(played.ScriptGlobal(0), 0u) << what << ": the glance ends before the light turns red";
    const std::uint32_t lavaFrames = lava->Resource->FrameCounter;
    for (int i = 0; i < 3; ++i) played.Frame();
    for (const auto& [name, node] : readers) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        EXPECT_EQ(node->culledFrames, 0) << what << ": " << name;
      }
    }
    EXPECT_GT(lava->Resource->FrameCounter, lavaFrames) << what << ": the lava scrolls and draws again";

    for (int i = 0; i < 600 && played.ScriptGlobal(0) == 0; ++i) played.Frame();
    ASSERT_EQ(played.ScriptGlobal(0), 1u) << what;
    for (int i = 0; i < 60; ++i) played.Frame();
    ASSERT_TRUE(vek->Light) << what;
    EXPECT_EQ(vek->Light->ambient, (ni::NiColor{1.0f, 0.0f, 0.0f})) << what << ": his light follows the level's";
  }
}

}  // namespace
}  // namespace zov::game
