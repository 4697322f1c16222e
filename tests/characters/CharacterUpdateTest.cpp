#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Footsteps.h"
#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::Anim;
using test::Seq;

// The player's part of the surface rules, as the Player keeps it.
class TestPlayer : public test::TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void AddRumble(float, float, float seconds, int) override { rumbles.push_back(seconds); }
  float GetLastSurfaceDamageTime() override { return lastSurfaceDamage; }
  void SetLastSurfaceDamageTime(float time) override { lastSurfaceDamage = time; }
  void OnSpecialSurfaceDamage() override { ++specialHits; }
  float lastSurfaceDamage = kNoSurfaceDamageTime;
  std::vector<float> rumbles;
  int specialHits = 0;
};

struct CharacterUpdateTest : ::testing::Test {
  void SetUp() override {
    test::LoadAnimationNames();
    const std::vector<std::uint8_t> bytes =
        test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Add(Seq(Anim(77))).Build();
    test::Deliver(npcDef, bytes);
    test::Deliver(playerDef, bytes);
  }
  template <class T = test::TestCharacter>
  std::unique_ptr<T> Make(CharacterDef& def, const ni::NiPoint3& foot) {
    auto c = std::make_unique<T>(&level, &def);
    c->Init();
    c->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, nullptr);
    c->SetTranslate(foot);
    return c;
  }

  LevelData level;
  GenericNPCDef npcDef{"grunt"};
  PlayerDef playerDef{"vek"};
};

TEST_F(CharacterUpdateTest, DistanceLevelOfDetailAndModelRelease) {
  struct Case {
    const char* name;
    bool player;
    float distance;
    float credit;       // after one tick
    bool keepsModel;    // after the visibility pass
    bool bodyActive;
  };
  const Case cases[] = {
      {"near", false, 10.0f, 1.0f, true, true},
      {"lod 4", false, 100.0f, 0.25f, true, true},
      {"at the edge", false, 249.5f, 1.0f / 9.98f, false, true},
      {"beyond", false, 300.0f, 1.0f / 12.0f, false, false},
      {"player far away", true, 300.0f, 1.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto character = Make(c.player ? static_cast<CharacterDef&>(playerDef) : npcDef, {c.distance, 0.0f, 0.0f});
    character->UpdateVisibility();  // the model comes with the first pass
    ASSERT_TRUE(character->model);
    character->visibilityCredit = 0.0f;
    character->Update(TickLength, 0);
    EXPECT_FLOAT_EQ(character->distanceToCamera, c.distance);
    EXPECT_NEAR(character->visibilityCredit, c.credit, 1e-5f);
    EXPECT_EQ(character->body->active, c.bodyActive);
    character->UpdateVisibility();
    EXPECT_EQ(static_cast<bool>(character->model), c.keepsModel);
    EXPECT_FLOAT_EQ(character->distanceToCamera, 249.0f);
  }
}

TEST_F(CharacterUpdateTest, DeadCharactersFadeOnlyWhileDecomposing) {
  for (bool decompose : {false, true}) {
    SCOPED_TRACE(decompose);
    DecomposeCorpses = decompose;
    auto npc = Make(npcDef, {5.0f, 0.0f, 0.0f});
    npc->UpdateVisibility();
    npc->health = 0.0f;
    // Out of action: its death animation has run.
    npc->StartAnimation(npc->animationTable[77], false);
    npc->finished = true;
    float lastAlpha = 1.0f;
    int frames = 0;
    while (npc->model && frames < 120) {
      npc->Update(TickLength, 0);
      npc->visibilityCredit = 1.0f;
      npc->UpdateVisibility();
      EXPECT_LE(npc->alpha, lastAlpha);
      lastAlpha = npc->alpha;
      ++frames;
    }
    if (decompose) {
      // One second of fading, released on the frame after the fade reaches 1.
      EXPECT_EQ(frames, 61);
      EXPECT_FLOAT_EQ(lastAlpha, 0.0f);
    } else {
      EXPECT_TRUE(npc->model);
      EXPECT_FLOAT_EQ(npc->fade, 0.0f);
    }
  }
  DecomposeCorpses = true;
}

TEST_F(CharacterUpdateTest, HurtingSurfacesHurtThePlayerOnceASecondOrEveryTwo) {
  level.MaterialDamage = 10.0f;
  level.DamageTypeIds[7] = 0x05;
  for (std::uint8_t flag : {std::uint8_t{0x04}, std::uint8_t{0x05}}) {
    SCOPED_TRACE(static_cast<int>(flag));
    auto player = Make<TestPlayer>(playerDef, {});
    player->health = 1000.0f;
    player->body->contactFlagBytes[0] = flag;
    player->body->contactFlagBytes[1] = phys::CharBody::kEmptySlot;
    std::vector<float> hits;
    for (int tick = 0; tick < 6 * 60; ++tick) {
      player->clock += TickLength;
      const float before = player->health;
      player->UpdateSurfaceReactions();
      if (player->health < before) hits.push_back(player->clock);
      EXPECT_TRUE(before - player->health == 0.0f || before - player->health == 10.0f);
    }
    EXPECT_EQ(hits.size(), flag == 0x04 ? 6u : 3u);
    EXPECT_EQ(player->rumbles.size(), hits.size());
    EXPECT_EQ(player->specialHits, flag == 0x05 ? 3 : 0);
    for (std::size_t i = 1; i < hits.size(); ++i) {
      EXPECT_NEAR(hits[i] - hits[i - 1], flag == 0x04 ? 1.0f : 2.0f, 2.0f * TickLength);
    }
  }
}

TEST_F(CharacterUpdateTest, DeadlySurfacesKillAndSetTheDeathKind) {
  level.DamageTypeIds[4] = 0x0C;
  auto npc = Make(npcDef, {});
  npc->body->contactFlagBytes[0] = 0x0C;
  npc->body->contactFlagBytes[1] = phys::CharBody::kEmptySlot;
  npc->UpdateSurfaceReactions();
  EXPECT_FLOAT_EQ(npc->health, 0.0f);
  EXPECT_EQ(npc->deathKind, 12u);
  // A collision mesh of another character that would kill an NPC is passed over.
  auto other = Make(npcDef, {});
  other->body->contactFlagBytes[0] = 0xC4;
  other->body->contactFlagBytes[1] = phys::CharBody::kEmptySlot;
  other->UpdateSurfaceReactions();
  EXPECT_GT(other->health, 0.0f);
}

TEST_F(CharacterUpdateTest, FootstepsPickTheMaterialsFileAndAUniformVariant) {
  fixtures::RecordingGameSound sound;
  level.Sound = &sound;
  std::vector<std::string> loaded;
  level.LoadSound = [&](const std::string& name, unsigned) {
    loaded.push_back(name);
    return 7u;
  };
  SeedRandom(3);
  std::map<int, int> counts;
  std::vector<int> variants;
  for (int i = 0; i < 400; ++i) variants.push_back((Random() & 3) + 1);
  SeedRandom(3);
  for (int i = 0; i < 400; ++i) {
    EXPECT_NE(PlayFootstepSound(&level, 8, {}), 0u);
    EXPECT_EQ(loaded.back(), "sounds/footsteps/gravel" + std::to_string(variants[i]) + ".wav");
    ++counts[variants[i]];
  }
  EXPECT_EQ(counts.size(), 4u);
  for (const auto& [variant, n] : counts) EXPECT_GT(n, 70) << variant;
  const std::pair<std::uint32_t, const char*> formats[] = {
      {1, "metal"}, {4, "metal"}, {0, "metal"}, {11, "metal"}, {2, "hard"}, {3, "wood"}, {10, "wood"},
      {5, "wet_puddle/wet"}, {6, "wet2_"}, {7, "wet1_"}, {9, "wet3_"}};
  for (const auto& [material, stem] : formats) {
    PlayFootstepSound(&level, material, {});
    EXPECT_EQ(loaded.back().rfind(std::string("sounds/footsteps/") + stem, 0), 0u) << material;
  }
}

// After one collision pass with its feet on a counted enemy's head, a character is pushed
// off, 75 times the way out from the head's centre, and the one under it stops walking.
TEST_F(CharacterUpdateTest, ACharacterOnACountedEnemysHeadIsPushedOff) {
  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;
  struct Case {
    const char* name;
    float dx;  // of the upper body's centre from the lower one's, in half widths
    bool counted;
    float pushX, pushZ;
  };
  const Case cases[] = {
      {"centred", 0.0f, true, 75.0f * 1.1f, 75.0f * 1.1f},
      {"half out along +x", 0.5f, true, 75.0f * 0.6f, 75.0f * 1.1f},
      {"half out along -x", -0.5f, true, -75.0f * 0.6f, 75.0f * 1.1f},
      {"on one that is not a counted enemy", 0.0f, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npcDef.countedEnemy = c.counted;
    auto under = Make(npcDef, {});
    auto over = Make(playerDef, {});
    for (auto* character : {under.get(), over.get()}) {
      const CharacterDef& def = *character->characterDef;
      character->body =
          std::make_unique<phys::CharBody>(def.boundWidth, def.boundHeight, def.boundDepth, level.PhysicRef.get());
    }
    under->SetTranslate({});
    const float top = under->body->position.y + under->body->halfExtents.y;
    over->SetTranslate({c.dx * under->body->halfExtents.x, top - 0.5f, 0.0f});  // its feet 0.5 into the head
    for (auto* body : {under->body.get(), over->body.get()}) {
      body->worldCollisionStart = body->position;
      body->gravity = {};
    }
    level.PhysicRef->AddTime(TickLength);
    level.PhysicRef->Step();
    under->body->velocity = {5.0f, 0.0f, 0.0f};  // its walk, which its movement step writes next tick
    ASSERT_EQ(over->body->lastContact, under->body.get());
    ASSERT_FALSE(over->body->touchingBox);
    over->UpdateStanding();
    EXPECT_NEAR(over->body->velocity.x, c.pushX, 1e-3f);
    EXPECT_NEAR(over->body->velocity.z, c.pushZ, 1e-3f);
    EXPECT_EQ(under->body->velocity.x, c.counted ? 0.0f : 5.0f);
  }
  npcDef.countedEnemy = true;
}

// A Player standing on a tilted box leans its node towards the box's up axis, a fifth of the
// way each tick; a box steeper than the limit leaves it upright.
TEST_F(CharacterUpdateTest, APlayerLeansWithTheBoxItStandsOn) {
  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;
  struct Case {
    const char* name;
    float tilt;  // about z, radians
    bool leans;
  };
  for (const Case& c : {Case{"20 degrees", 0.349f, true}, Case{"45 degrees", 0.785f, false}}) {
    SCOPED_TRACE(c.name);
    auto player = Make<TestPlayer>(playerDef, {});
    player->CreateModel();
    ASSERT_TRUE(player->model);
    player->body = std::make_unique<phys::CharBody>(playerDef.boundWidth, playerDef.boundHeight, playerDef.boundDepth,
                                                    level.PhysicRef.get());
    phys::CollisionBox box(20.0f, 1.0f, 20.0f, 1.0f, level.PhysicRef.get());
    box.fixed = true;
    box.gravity = {};
    box.rotation = ni::RotationZ(c.tilt);
    box.SetPosition({0.0f, -1.0f, 0.0f});
    player->SetTranslate({0.0f, 0.5f, 0.0f});
    player->body->worldCollisionStart = player->body->position;
    const ni::NiPoint3 boxUp = box.rotation.GetColumn(1);
    float lastGap = 1.0f;
    for (int tick = 0; tick < 40; ++tick) {
      level.PhysicRef->AddTime(TickLength);
      level.PhysicRef->Step();
      player->UpdateSurfaceReactions();
      player->UpdateNodeTransform();
      if (c.leans && player->IsOnGround()) {
        const ni::NiPoint3 up = player->Node->local.rotation.GetColumn(1);
        const ni::NiPoint3 d = up - boxUp;
        const float gap = std::sqrt(d.Dot(d));
        EXPECT_LT(gap, lastGap) << tick;
        lastGap = gap;
      }
    }
    ASSERT_TRUE(player->IsOnGround());
    EXPECT_NEAR(player->groundNormal.y, boxUp.y, 1e-5f);
    const ni::NiPoint3 up = player->Node->local.rotation.GetColumn(1);
    const ni::NiPoint3 expected = c.leans ? boxUp : ni::NiPoint3{0.0f, 1.0f, 0.0f};
    EXPECT_NEAR(up.x, expected.x, 1e-3f);
    EXPECT_NEAR(up.y, expected.y, 1e-3f);
    EXPECT_NEAR(up.z, expected.z, 1e-3f);
  }
}

// Krosso's stomp (210) landing on another character kills it, and the landing keeps the
// fall's speed; without the stomp the one below lives.
TEST_F(CharacterUpdateTest, KrossosStompKillsWhomItLandsOn) {
  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;
  PlayerDef krossoDef{"krosso"};
  test::CharacterArchiveBuilder archive;
  archive.rootBone = "K_ROOTBONE:Animation (Translational)";
  archive.Add(Seq(Anim(0))).Add(Seq(Anim(210)));
  test::Deliver(krossoDef, archive.Build());
  for (const bool stomping : {true, false}) {
    SCOPED_TRACE(stomping ? "stomping" : "falling");
    auto under = Make(npcDef, {});
    auto krosso = Make<TestPlayer>(krossoDef, {});
    krosso->CreateModel();
    ASSERT_EQ(krosso->characterType, 3u);
    for (auto* character : std::initializer_list<test::TestCharacter*>{under.get(), krosso.get()}) {
      const CharacterDef& def = *character->characterDef;
      character->body =
          std::make_unique<phys::CharBody>(def.boundWidth, def.boundHeight, def.boundDepth, level.PhysicRef.get());
    }
    under->SetTranslate({});
    const float top = under->body->position.y + under->body->halfExtents.y;
    krosso->SetTranslate({0.0f, top - 0.5f, 0.0f});
    for (auto* body : {under->body.get(), krosso->body.get()}) body->worldCollisionStart = body->position;
    if (stomping) krosso->PlayAnimation(krosso->animationTable[210], true, false, true, 0.0f);
    krosso->body->velocity = {0.0f, -30.0f, 0.0f};
    krosso->lastVelocity = krosso->body->velocity;  // what phase 0 keeps before the pass
    level.PhysicRef->AddTime(TickLength);
    level.PhysicRef->Step();
    ASSERT_EQ(krosso->body->lastContact, under->body.get());
    krosso->UpdateStanding();
    EXPECT_EQ(under->health <= 0.0f, stomping);
    if (stomping) {
      EXPECT_EQ(krosso->body->velocity.y, -30.0f) << "the landing keeps the fall's speed";
    }
  }
}

// A living character's light brightens a twentieth of the way to full each tick while the
// level lies within 30 units below its node's point 2 units up; with nothing there, it keeps
// its dimmer.
TEST_F(CharacterUpdateTest, ALightsDimmerStepsUpOnlyOverTheLevel) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 10.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  struct Case {
    const char* name;
    float height;  // of the node above the floor
    bool steps;
  };
  for (const Case& c : {Case{"standing on the floor", 0.0f, true}, Case{"27 above it", 27.0f, true},
                        Case{"29 above it", 29.0f, false}}) {
    SCOPED_TRACE(c.name);
    auto character = Make(npcDef, {0.0f, c.height, 0.0f});
    character->UpdateNodeTransform();
    character->Node->UpdateDownward(0.0f, false);
    ASSERT_TRUE(character->Light);
    // What a fade left on a corpse that the level brought back.
    character->Light->dimmer = 0.5f;
    float expected = 0.5f;
    for (int tick = 0; tick < 3; ++tick) {
      character->UpdateLight();
      if (c.steps) expected = expected * 0.95f + 0.05f;
      EXPECT_FLOAT_EQ(character->Light->dimmer, expected) << tick;
    }
  }
}

// Standing on another's head pushes the stander off, also when it brushed a box in an
// earlier pass: the box contact ends with its pass.
TEST_F(CharacterUpdateTest, AHeadStoodOnAfterABoxBrushPushesTheStanderOff) {
  phys::Physic world;
  world.enabled = true;
  std::unique_ptr<test::TestCharacter> below = Make(npcDef, {0, 0, 0});
  std::unique_ptr<test::TestCharacter> top = Make(npcDef, {20, 0, 0});
  const float h = below->boundCenter;  // a body's half height, its feet that far below its centre
  for (test::TestCharacter* c : {below.get(), top.get()}) {
    c->body = std::make_unique<phys::CharBody>(1.0f, h, 1.0f, &world);
    c->body->gravity = {};
  }
  below->body->SetPosition({0, h, 0});
  top->body->SetPosition({20, h, 0});
  phys::CollisionBox box(1.0f, 1.0f, 1.0f, 1.0f, &world);
  box.fixed = true;
  box.gravity = {};
  box.SetPosition({21.5f, h, 0});  // half a unit into the character's side
  world.AddTime(TickLength);
  world.Step();
  ASSERT_TRUE(top->body->touchingBox);
  // The rig sets it down half a unit into the other's head; a jump there would take many ticks.
  top->body->SetPosition({0.5f, 3.0f * h - 0.5f, 0});
  world.AddTime(TickLength);
  world.Step();
  ASSERT_EQ(top->body->lastContact, below->body.get());
  top->UpdateStanding();
  EXPECT_NEAR(top->body->velocity.x, 75.0f * 0.6f, 1e-3f);
  EXPECT_NEAR(top->body->velocity.z, 75.0f * 1.1f, 1e-3f);
}

}  // namespace
}  // namespace zov::game
