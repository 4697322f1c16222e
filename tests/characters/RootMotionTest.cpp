#include <gtest/gtest.h>

#include <memory>

#include "base/GameGlobals.h"
#include "characters/PlayerDef.h"
#include "scene/NiNode.h"
#include "tests/characters/CharacterTestKit.h"
#include "world/CharBody.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CharacterArchiveBuilder;
using test::Seq;
using test::TestCharacter;

// Vek whose animation 13 carries the root bone 10 units along x over one second (a looping
// walk) and whose animation 182 raises it from 3 to 9 units.
struct RootMotionTest : ::testing::Test {
  void SetUp() override {
    test::LoadAnimationNames();
    CharacterArchiveBuilder::Sequence walk = Seq(Anim(13), 1.0f);
    walk.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 10.0f, 3.0f, 0.0f}};
    CharacterArchiveBuilder::Sequence climb = Seq(Anim(182), 1.0f);
    climb.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 0.0f, 9.0f, 0.0f}};
    archive.Add(Seq(Anim(0))).Add(walk).Add(climb);
    test::Deliver(def, archive.Build());
    def.boundHeight = 4.5f;
    hero = std::make_unique<TestCharacter>(&level, &def);
    hero->Init();
    hero->body = std::make_unique<phys::CharBody>(1.0f, 4.5f, 1.0f, nullptr);
    hero->body->gravity = {0.0f, -100.0f, 0.0f};  // the default fall
  }
  // One tick of the root motion: the clock, the node update that pins the bone, the travel.
  void Tick() {
    hero->clock += TickLength;
    hero->Node->UpdateDownward(hero->clock, true);
    hero->body->velocity = {};
    hero->ApplyRootMotion();
  }
  void Start(int index, bool loop) {
    hero->StartAnimation(hero->animationTable[index], loop);
    hero->BeginRootMotion();
  }

  CharacterArchiveBuilder archive;
  LevelData level;
  PlayerDef def{"vek"};
  std::unique_ptr<TestCharacter> hero;
};

TEST_F(RootMotionTest, TheFirstTickMovesNothingThenTheBodyFollowsTheBone) {
  Start(13, false);
  Tick();
  EXPECT_FLOAT_EQ(hero->body->velocity.x, 0.0f);
  for (int i = 0; i < 10; ++i) {
    Tick();
    // 10 units a second, handed to the body as velocity for one tick.
    EXPECT_NEAR(hero->body->velocity.x, 10.0f, 0.01f) << i;
    EXPECT_FLOAT_EQ(hero->body->velocity.y, 0.0f);
  }
  // The node update pins the bone: the model stays on the body.
  hero->Node->UpdateDownward(hero->clock, true);
  EXPECT_FLOAT_EQ(hero->physicController->rootNode->local.translation.x, 0.0f);
}

TEST_F(RootMotionTest, ALoopingWalkStopsAtItsEnd) {
  Start(13, true);
  float travelled = 0.0f;
  for (int i = 0; i < 120; ++i) {
    Tick();
    travelled += hero->body->velocity.x * TickLength;
  }
  // All of the walk but the first tick's share, which only sets the start.
  EXPECT_NEAR(travelled, 10.0f - 10.0f * TickLength, 0.01f);
  EXPECT_FLOAT_EQ(hero->body->velocity.x, 0.0f);
}

TEST_F(RootMotionTest, ClimbingLiftsTheCharacterAndTheBodyNeverOutgrowsItsHalfHeight) {
  Start(182, false);
  const float footBefore = hero->GetTranslate().y;
  hero->body->halfExtents.y = 2.0f;
  Tick();
  // The first step lifts the feet by the bone's height over the half height instead of
  // growing the body downwards.
  const float bone = 3.0f + 6.0f * TickLength;
  EXPECT_NEAR(hero->GetTranslate().y - footBefore, bone - 2.0f, 0.001f);
  EXPECT_NEAR(hero->body->halfExtents.y, bone, 0.001f);
  float most = 0.0f;
  for (int i = 0; i < 70; ++i) {
    Tick();
    most = std::max(most, hero->body->halfExtents.y);
  }
  EXPECT_FLOAT_EQ(most, 4.5f);
}

TEST_F(RootMotionTest, TypeSevenMovesWithoutVelocity) {
  hero->characterType = 7;
  Start(13, false);
  Tick();
  const float before = hero->GetTranslate().x;
  Tick();
  EXPECT_FLOAT_EQ(hero->body->velocity.x, 0.0f);
  EXPECT_NEAR(hero->GetTranslate().x - before, 10.0f * TickLength, 0.001f);
}

TEST_F(RootMotionTest, TheRootBonesChildrenKeepTheirSlots) {
  auto* root = dynamic_cast<ni::NiNode*>(hero->physicController->rootNode);
  ASSERT_NE(root, nullptr);
  auto slots = [root] {
    std::vector<ni::NiAVObject*> out;
    for (const ni::NiPointer<ni::NiAVObject>& child : root->GetChildren()) out.push_back(child.Get());
    return out;
  };
  const std::vector<ni::NiAVObject*> before = slots();
  ASSERT_FALSE(before.empty());
  Start(13, false);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(slots(), before);
}

// A move begins root motion and then starts its animation over the one playing: the change
// ends the old animation's root motion, never the one begun for the new.
TEST_F(RootMotionTest, RootMotionBegunForTheAnimationStartingSurvivesTheChange) {
  Start(13, true);
  for (int i = 0; i < 5; ++i) Tick();
  hero->PlayAnimation(hero->animationTable[0], false, true, true, 0.0f);
  EXPECT_FALSE(hero->physicController->IsActive()) << "the walk's root motion outlived the walk";

  hero->BeginRootMotion();
  hero->PlayAnimation(hero->animationTable[13], true, false, true, 0.0f);
  ASSERT_TRUE(hero->physicController->IsActive());
  Tick();
  Tick();
  EXPECT_NEAR(hero->body->velocity.x, 10.0f, 0.01f);
}

}  // namespace
}  // namespace zov::game
