#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/Footsteps.h"
#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/RecordingGameSound.h"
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
