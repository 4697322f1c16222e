// A goon of the synthetic level, loaded through the real Def loader and stage spawn, tuned by
// its kind, run by the session's ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "characters/Character.h"
#include "characters/CharacterDefFactory.h"
#include "effects/DropList.h"
#include "effects/EffectDefFactory.h"
#include "effects/Laser.h"
#include "effects/Pickup.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcKinds.h"
#include "gamedata/XbeImage.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/CharBody.h"
#include "world/DefLibrary.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// A body in the line of fire that records what hits it.
class Target : public Character {
 public:
  using Character::Character;
  using Character::Update;
  void Init() override {}
  bool Update(float, int) override { return true; }
  void TakeDamage(float amount, Character* attacker) override {
    hits.push_back(amount);
    attackers.push_back(attacker);
  }
  std::vector<float> hits;
  std::vector<Character*> attackers;
};

TEST(NpcLevelTest, AGoonOfTheLevelRunsFiresAndGoesWhenKilled) {
  // The animation names of the process's default.xbe, unless another test loaded them.
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.breakables = true;  // the pickup of the goon's drop list
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();
  // The goon's agent stands aside: the test makes the requests it would.
  data.AiActive = false;

  auto* def = dynamic_cast<GenericNPCDef*>(data.Defs->Find("goonskinny"));
  ASSERT_NE(def, nullptr);
  EXPECT_FLOAT_EQ(def->alertRadius, 200.0f);
  auto* laser = dynamic_cast<LaserDef*>(def->primaryWeaponDef);
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->Name, "trooper laser");
  EXPECT_FLOAT_EQ(laser->LaserDamage, 8.0f);
  EXPECT_EQ(data.Defs->Find("trooper laser"), laser) << "the tuning's Defs join the level's library";

  // NPCs come when the level's script asks the stage for them by instance name.
  Stage* stage = data.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  EXPECT_TRUE(data.GenericNpcs.empty());
  stage->SpawnNamedInstance("goon1", true);
  ASSERT_EQ(data.GenericNpcs.size(), 1u);
  GenericNpc& goon = *data.GenericNpcs.front();
  goon.aiAgent->active = false;  // this test sets the goon's requests by hand
  EXPECT_EQ(typeid(goon), typeid(Goon));
  EXPECT_EQ(goon.InstanceName.value_or(""), "goon1");
  Session& session = level.TheSession();
  // Its model comes with the first drawn frame.
  session.UpdateFrameObjects(TickLength);
  ASSERT_TRUE(goon.model);

  // Forward at full length for one second: the run speed.
  const ni::NiPoint3 start = goon.GetTranslate();
  for (int tick = 0; tick < 60; ++tick) {
    goon.moveInput = {0.0f, 1.0f, 0.0f};
    session.Update();
  }
  const ni::NiPoint3 end = goon.GetTranslate();
  const float travelled = std::hypot(end.x - start.x, end.z - start.z);
  EXPECT_NEAR(travelled, def->runSpeed, def->runSpeed * 0.05f);
  goon.moveInput = {};

  // A primary shot request plays the attack, whose fire key sends the laser; its hit on a body
  // in front is the goon's damage.
  goon.RequestShotToward(0, {1.0f, 0.0f, 0.0f});
  EXPECT_TRUE(goon.attackRequest0);
  CharacterDef targetDef("target");
  Target target(&data, &targetDef);
  target.health = 100.0f;
  target.body = std::make_unique<phys::CharBody>(0.5f, 1.0f, 0.5f, data.PhysicRef.get());
  target.body->owner = &target;
  target.body->SetPosition(goon.GetTranslate() + ni::NiPoint3{0.0f, 100.0f, 0.0f});  // out of the way until the shot
  Laser* shot = nullptr;
  for (int tick = 0; tick < 60 && target.hits.empty(); ++tick) {
    session.Update();
    if (goon.IsAnimationPlaying(47)) goon.attackRequest0 = false;  // what the AI does once it fires
    for (GameObject* o = data.NextObject(nullptr); o != nullptr && shot == nullptr; o = data.NextObject(o)) {
      shot = dynamic_cast<Laser*>(o);
      if (shot != nullptr) {
        EXPECT_EQ(shot->DefRef, laser);
        EXPECT_EQ(shot->InstanceName.value_or(""), "Enemy-Laser");
        EXPECT_EQ(shot->shooter, &goon);
        EXPECT_NEAR(shot->start.x, goon.shotOrigin.x, 1e-4f);
        EXPECT_NEAR(shot->direction.x, 1.0f, 1e-5f) << "along the requested direction";
      }
    }
    if (shot != nullptr) {  // held 4 units down the line of fire
      target.body->SetPosition(shot->start + shot->direction * 4.0f);
      target.body->velocity = {};
    }
    session.UpdateFrameObjects(TickLength);
  }
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(goon.primaryAttackCount, 1);
  ASSERT_EQ(target.hits.size(), 1u);
  EXPECT_FLOAT_EQ(target.hits[0], laser->LaserDamage);
  EXPECT_EQ(target.attackers[0], &goon);
  target.body.reset();

  // Killed, it fades out and is removed with its drop list thrown: the pickup rises and falls
  // back to rest on the floor.
  ASSERT_NE(goon.dropList, nullptr);
  ASSERT_EQ(goon.dropList->entries.size(), 1u);
  const std::int32_t listId = goon.dropList->listId;
  const ni::NiPoint3 fell = goon.GetTranslate();
  goon.TakeDamage(1000.0f, nullptr);
  EXPECT_LE(goon.health, 0.0f);
  for (int tick = 0; tick < 240 && !data.GenericNpcs.empty(); ++tick) {
    session.Update();
    session.UpdateFrameObjects(TickLength);
  }
  EXPECT_TRUE(data.GenericNpcs.empty());
  Pickup* drop = nullptr;
  for (GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
    auto* pickup = dynamic_cast<Pickup*>(o);
    if (pickup != nullptr && pickup->idNumbers[0] == listId) drop = pickup;
  }
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->DefRef, data.Defs->Find("ammo_pistol"));
  EXPECT_EQ(drop->state, Pickup::kDropping);
  for (int tick = 0; tick < 600 && drop->state == Pickup::kDropping; ++tick) {
    session.Update();
    session.UpdateFrameObjects(TickLength);
  }
  EXPECT_EQ(drop->state, Pickup::kLying);
  EXPECT_NEAR(drop->GetTranslate().x, fell.x, 0.5f);
  EXPECT_NEAR(drop->GetTranslate().z, fell.z, 0.5f);
  EXPECT_GT(drop->GetTranslate().y, -0.01f) << "at rest on the floor, not through it";
  EXPECT_LT(drop->GetTranslate().y, 2.0f);
}

}  // namespace
}  // namespace zov::game
