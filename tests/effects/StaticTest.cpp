/*
 * Checks how a Static behaves once spawned: its collision box, seesaw and float motion, ripples,
 * sounds, contact with characters and attachment to scene nodes. Each test builds its own
 * StaticLevel, makes a definition, spawns a prop from it and drives that prop by direct calls,
 * mainly Tick and PostUpdate, so time passes only where a test says so. Outcomes are read from the
 * prop's fields, the stage's object list and the log of the level's sound object. Some tests lend
 * stack objects to the level and take them back before they end.
 */
#include "effects/Static.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/Ripple.h"
#include "scene/NiSourceTexture.h"
#include "world/Stage.h"
#include "world/StaticDef.h"
#include "characters/Player.h"
#include "tests/fixtures/StandInPlayer.h"
#include "script/TriggerManager.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

struct StaticLevel : EffectsTestLevel {
  StaticLevel() {
    stage = level.CreateStage("StageA");
  }
  // The name is part of the setup, since it can turn the prop into a seesaw. The library takes
  // ownership of the definition, so the returned pointer is only borrowed and lives no longer than
  // this level.
  StaticDef* MakeDef(const char* name, bool physics) {
    auto def = std::make_unique<StaticDef>(name);
    def->Model = ni::NiNew<ni::NiNode>();
    // Half sizes: a prop at y = 0 has its top at y = 1, which the standing test relies on.
    def->BoxHalfExtents[0] = 2.0f;
    def->BoxHalfExtents[1] = 1.0f;
    def->BoxHalfExtents[2] = 3.0f;
    def->PhysicsOn = physics;
    def->JumpSounds = {7, 8};
    def->IdleSound = 9;
    return static_cast<StaticDef*>(library.Add(std::move(def)));
  }
  Static* Spawn(StaticDef* def, ni::NiPoint3 at = {0, 5, 0}) {
    // The stage is passed as owner because a spawn straight into the level returns null. The cast
    // checks nothing, and callers use the result at once.
    return static_cast<Static*>(def->Spawn(level, stage, at, ni::NiMatrix3::Identity(), "prop"));
  }
  Stage* stage = nullptr;
};

TEST(StaticTest, SpawnsOnlyIntoStagesWithABoxThatFollowsIt) {
  StaticLevel level;
  StaticDef* def = level.MakeDef("Crate", false);
  EXPECT_EQ(def->Spawn(level.level, &level.level, {}, ni::NiMatrix3::Identity(), "x"), nullptr);
  Static* crate = level.Spawn(def, {1, 2, 3});
  ASSERT_TRUE(crate->Box);
  EXPECT_TRUE(crate->Box->fixed);
  EXPECT_EQ(crate->Box->owner, crate);
  // FLT_MAX marks a prop that has not yet probed the ground; the first tick with a ripple
  // definition replaces it.
  EXPECT_EQ(crate->RippleCooldown, FLT_MAX);
  ni::NiPoint3 at;
  crate->Box->GetPosition(at);
  EXPECT_EQ(at, (ni::NiPoint3{1, 2, 3}));
  // The first move, from the stage to the level, succeeds. The second starts from the level and is
  // ignored, so the owner stays the level.
  crate->SetOwner(&level.level);
  crate->SetOwner(level.level.CreateStage("StageB"));
  EXPECT_EQ(crate->OwnerRef, &level.level) << "only a stage lets its statics go";
}

TEST(StaticTest, SeesawsTurnOnlyAboutTheirOwnXAxis) {
  StaticLevel level;
  Static* seesaw = level.Spawn(level.MakeDef("SEESAW_plank", true));
  EXPECT_TRUE(seesaw->Seesaw);
  // The near miss differs in both case and spelling, and it still spawns, just without the seesaw
  // behaviour.
  EXPECT_FALSE(level.Spawn(level.MakeDef("see_saw", true))->Seesaw);
  GameObject* object = seesaw;
  for (int tick = 0; tick < 30; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_NE(seesaw->AngularVelocity.x, 0.0f) << "the resting kick";
  EXPECT_EQ(seesaw->AngularVelocity.y, 0.0f);
  EXPECT_EQ(seesaw->AngularVelocity.z, 0.0f);
  EXPECT_EQ(seesaw->RotationVector.z, 0.0f);
}

TEST(StaticTest, ARestingFloatIsKickedAndBouncesAtItsDepthLimit) {
  StaticLevel level;
  StaticDef* def = level.MakeDef("Float", true);
  Static* prop = level.Spawn(def);
  GameObject* object = prop;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_NE(prop->AngularVelocity.Dot(prop->AngularVelocity), 0.0f);
  EXPECT_LT(prop->BobVelocity, 0.0f) << "pushed down again";

  // Driven down hard just above the depth limit, as a strong push leaves it.
  prop->BobOffset = -9.99f;
  prop->BobVelocity = -100.0f;
  // Acceleration of a damped spring, -(d² + w²)x - 2dv with d = 0.2 and w = 10. Here it is 100.04
  // * 9.99 + 40, about 1039.4 upward.
  const float stiffness = -(0.2f * 0.2f + 10.0f * 10.0f) * -9.99f - 2 * 0.2f * -100.0f;
  // Velocity after the spring has acted but before the bounce. With a tick of 1/60 s it is about
  // -82.7, enough to carry the offset past -10. The prop is then put back just inside the limit
  // and leaves upward with 0.6 of that speed, about 49.6.
  const float before = -100.0f + stiffness * TickLength;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_NEAR(prop->BobOffset, 0.00001f - 10.0f, 1e-5f);
  EXPECT_NEAR(prop->BobVelocity, -before * 0.6f, 1e-3f);
}

TEST(StaticTest, RipplesProbeTheGroundAgainAfterAReset) {
  StaticLevel level;
  StaticDef* def = level.MakeDef("Float", true);
  def->Ripple = CreateRippleDef(level.level, "StaticRipple", "none.tga", 0.0f);
  def->Ripple->Texture = ni::NiNew<ni::NiSourceTexture>();
  Static* prop = level.Spawn(def);
  GameObject* object = prop;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_LT(prop->RippleCooldown, 0.0f) << "probed once";
  EXPECT_NEAR(prop->GroundOffset, -1.0f + 0.1f, 1e-5f) << "no ground within 2h";
  prop->BobOffset = -1.0f;
  prop->BobVelocity = -0.5f;
  int ripples = 0;
  // A spring with w = 10 swings once in about 0.63 s, so at 1/60 s a tick this covers roughly five
  // bobs.
  for (int tick = 0; tick < 200; ++tick) {
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    for (GameObject* o = level.stage->NextObject(nullptr); o != nullptr; o = level.stage->NextObject(o)) {
      // The whole stage is scanned after each tick, so a ripple whose age stays 0 is added more
      // than once. The sum is therefore no count of distinct ripples, and only its being above
      // zero is checked.
      ripples += dynamic_cast<Ripple*>(o) != nullptr && o->Age == 0.0f;
    }
  }
  EXPECT_GT(ripples, 0);
  prop->ResetMotion();
  EXPECT_EQ(prop->RippleCooldown, FLT_MAX);
  EXPECT_EQ(prop->BobOffset, 0.0f);
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_NE(prop->RippleCooldown, FLT_MAX);
}

TEST(StaticTest, PlaysItsIdleLoopNearThePlayerAndItsImpactWhenStoodOn) {
  StaticLevel level;
  StaticDef* def = level.MakeDef("Float", true);
  def->Ripple = CreateRippleDef(level.level, "StaticRipple", "none.tga", 0.0f);
  Static* prop = level.Spawn(def, {0, 0, 0});
  fixtures::StandInPlayer player;
  player.SetTranslate({59, 0, 0});
  player.UpdateNode();
  // The level keeps a plain pointer to this stack object, so it must be cleared before the test
  // returns.
  level.level.Player = &player;
  auto& sound = level.sound;
  GameObject* object = prop;
  prop->PostUpdate();
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  ASSERT_EQ(sound.log.back(), "play at 9");
  ASSERT_EQ(sound.radii.size(), 1u);
  EXPECT_EQ(sound.radii[0].second, 15.0f);
  // Set by hand so that the loop counts as still sounding on the next tick.
  sound.playing = true;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_EQ(sound.log.size(), 1u) << "still playing: not started again";
  // Pins the edge of the range: the loop plays at 59 units and is stopped at exactly 60. A
  // LoopVoice of 0 then means that no loop is held.
  player.SetTranslate({60, 0, 0});
  player.UpdateNode();
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_EQ(sound.log.back(), "stop 1");
  EXPECT_EQ(prop->LoopVoice, 0u);

  // Someone lands on the box: one impact sound until they step off and on again.
  sound.playing = false;
  phys::CharBody body(1.0f, 1.0f, 1.0f, nullptr);
  // No physics pass runs in this test, so the contact is written into the box by hand and stays
  // until the test changes it.
  prop->Box->contactFlags = phys::kBoxVerticalContact;
  prop->Box->characterOnIt = &body;
  // The player still stands out of range at 60, so the idle loop adds nothing and every entry from
  // here on is an impact sound.
  sound.log.clear();
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  ASSERT_EQ(sound.log.size(), 1u);
  // Either of the definition's two jump sounds may be picked.
  EXPECT_TRUE(sound.log[0] == "play at 7" || sound.log[0] == "play at 8") << sound.log[0];
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_EQ(sound.log.size(), 1u);
  // Only the flag is cleared while characterOnIt stays set: one tick without vertical contact is
  // enough to allow the next impact sound.
  prop->Box->contactFlags = 0;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  prop->Box->contactFlags = phys::kBoxVerticalContact;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_EQ(sound.log.size(), 2u);
  // Locals are destroyed in reverse order, so the body and the player go before the level. Both
  // pointers are cleared so that its teardown finds neither.
  prop->Box->characterOnIt = nullptr;
  level.level.Player = nullptr;
}

// A character that stood on a float and is then deleted (a corpse faded, its stage went, the
// script deleted it) leaves the float no one to read on its next tick, before any new pass.
TEST(StaticTest, AFloatForgetsACharacterDeletedAfterStandingOnIt) {
  StaticLevel level;
  level.level.PhysicRef = std::make_shared<phys::Physic>();
  level.level.PhysicRef->enabled = true;
  Static* prop = level.Spawn(level.MakeDef("Float", true), {0, 0, 0});
  ASSERT_TRUE(prop->Box);
  CharacterDef characterDef{"Grunt"};
  auto* walker = new test::HurtCharacter(&level.level, &characterDef);
  // The body Character::Init would make, set down a tenth into the float's top.
  walker->body = std::make_unique<phys::CharBody>(1.0f, 1.0f, 1.0f, level.level.PhysicRef.get());
  walker->body->owner = walker;
  // The float's top is at 0 + 1 = 1 and the body's underside at 1.9 - 1 = 0.9, so the two overlap
  // by 0.1 and the pass records a contact.
  walker->body->SetPosition({0.0f, 1.9f, 0.0f});
  walker->body->worldCollisionStart = walker->body->position;
  level.level.PhysicRef->AddTime(TickLength);
  level.level.PhysicRef->Step();
  ASSERT_EQ(prop->Box->characterOnIt, walker->body.get());
  delete walker;
  // The walker owns its body, so both die in the delete. No pass or tick has run since, which
  // means the destruction itself cleared the box's pointer.
  ASSERT_EQ(prop->Box->characterOnIt, nullptr);
  GameObject* object = prop;
  EXPECT_TRUE(EffectsTestLevel::Tick(object));
}

// A stage removed while the Player stands near one of its floats takes the float's idle loop
// with it: nothing else holds that voice to stop it later.
TEST(StaticTest, AFloatsIdleLoopStopsWithItsStage) {
  StaticLevel level;
  StaticDef* def = level.MakeDef("Float", true);
  def->Ripple = CreateRippleDef(level.level, "StaticRipple", "none.tga", 0.0f);
  Static* prop = level.Spawn(def, {0, 0, 0});
  fixtures::StandInPlayer player;
  player.SetTranslate({10, 0, 0});
  player.UpdateNode();
  level.level.Player = &player;
  GameObject* object = prop;
  prop->PostUpdate();
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  ASSERT_EQ(level.sound.log.back(), "play at 9");
  // Copied while the prop is alive; after RemoveStage neither prop nor level.stage may be used.
  const std::uint32_t loop = prop->LoopVoice;
  ASSERT_NE(loop, 0u);
  level.sound.playing = true;
  level.level.RemoveStage(level.stage);
  const std::vector<std::string>& log = level.sound.log;
  // Searches the whole log, so the stop need not be the last thing the removal logs.
  EXPECT_NE(std::find(log.begin(), log.end(), "stop " + std::to_string(loop)), log.end());
  level.level.Player = nullptr;
}

// Entries bound to objects by name.
class ObjectTriggers : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  ni::NiPoint3 GetPosition(Trigger*) override { return {}; }
  // An unknown name gives null and adds no entry, unlike GetOrCreate, which inserts one. Map
  // elements do not move, so returned pointers survive later insertions.
  Trigger* Find(const char* name) override { return entries.count(name) ? &entries[name] : nullptr; }
  Trigger* GetOrCreate(const char* name) override { return &entries[name]; }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  std::map<std::string, Trigger> entries;
  std::vector<Trigger*> magnets;
};

TEST(StaticTest, AttachedByTheScriptItFollowsItsNodeEveryFrame) {
  StaticLevel level;
  Static* crate = level.Spawn(level.MakeDef("Crate", false), {2, 0, 0});
  auto triggers = std::make_shared<ObjectTriggers>();
  // The script finds the prop by this entry's name; the prop itself was spawned as "prop".
  triggers->entries["crate1"].kind = 1;
  triggers->entries["crate1"].bound = crate;
  level.level.TriggerManagerRef = triggers;
  ni::NiPointer<ni::NiNode> lift = ni::NiNew<ni::NiNode>();
  lift->name = "Lift";
  lift->local.translation = {1, 0, 0};
  level.level.SceneRoot->AttachChild(lift.Get());
  // World positions must be current before attaching, because the offset between node and prop is
  // taken from them.
  level.level.SceneRoot->UpdateDownward(0.0f, true);

  ZsAttachStaticToNode(level.level, "crate1", "lift");
  EXPECT_FALSE(crate->AttachNode) << "node names are exact";
  // An unknown object name is passed over without effect, and the next call still works.
  ZsAttachStaticToNode(level.level, "nobody", "Lift");
  ZsAttachStaticToNode(level.level, "crate1", "Lift");
  ASSERT_EQ(crate->AttachNode.Get(), lift.Get());
  for (float height : {3.0f, 7.0f}) {
    lift->local.translation.y = height;
    level.level.SceneRoot->UpdateDownward(0.0f, true);
    crate->PostUpdate();
    // The crate stood at x = 2 and the node at x = 1, so an offset of 1 is kept: with the node at
    // (1, 3, 0) the crate lands at (2, 3, 0).
    EXPECT_EQ(crate->Node->world.translation, (ni::NiPoint3{2, height, 0}));
  }
}

TEST(StaticTest, AnAttachedStaticFollowsItsNodeWithItsOffset) {
  StaticLevel level;
  Static* crate = level.Spawn(level.MakeDef("Crate", false), {2, 0, 0});
  ni::NiPointer<ni::NiNode> lift = ni::NiNew<ni::NiNode>();
  lift->local.translation = {1, 0, 0};
  // This node has no parent, so it is updated directly rather than through the scene root.
  lift->UpdateDownward(0.0f, true);
  crate->AttachTo(lift.Get());
  ni::NiPointer<ni::NiNode> other = ni::NiNew<ni::NiNode>();
  crate->AttachTo(other.Get());
  EXPECT_EQ(crate->AttachNode.Get(), lift.Get()) << "the first node is kept";
  lift->local.translation = {1, 7, 0};
  lift->UpdateDownward(0.0f, true);
  crate->PostUpdate();
  EXPECT_EQ(crate->Node->world.translation, (ni::NiPoint3{2, 7, 0}));
  // Null is accepted even while a node is held, whereas a second node is ignored.
  crate->AttachTo(nullptr);
  EXPECT_FALSE(crate->AttachNode);
}

}  // namespace
}  // namespace zov::game
