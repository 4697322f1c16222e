// A goon of the synthetic level, loaded through the real Def loader and stage spawn, tuned by
// its kind, run by the session's ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "characters/CharacterDefFactory.h"
#include "effects/DropList.h"
#include "effects/EffectDefFactory.h"
#include "effects/ProjectileDef.h"
#include "npcs/NpcKinds.h"
#include "gamedata/XbeImage.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/DefLibrary.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Records the shots the goon fires in place of its laser Def's own spawn.
class ShotSpy : public LaserDef {
 public:
  using LaserDef::LaserDef;
  GameObject* Spawn(LevelData&, Owner*, const ni::NiPoint3& position, const ni::NiMatrix3&,
                    const char* instanceName) override {
    names.push_back(instanceName != nullptr ? instanceName : "");
    positions.push_back(position);
    return nullptr;
  }
  std::vector<std::string> names;
  std::vector<ni::NiPoint3> positions;
};

TEST(NpcLevelTest, AGoonOfTheLevelRunsFiresAndGoesWhenKilled) {
  // The animation names of the process's default.xbe, unless another test loaded them.
  static const bool names = [] {
    std::string error;
    return platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
  }();
  (void)names;
  test::SpawnRecorder hooksClearedAfter;
  InstallEffectHooks();
  InstallCharacterHooks();
  InstallNpcHooks();
  fixtures::TestLevelOptions options;
  options.npcs = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();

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

  // A primary shot request plays the attack, whose fire key sends the shot.
  ShotSpy spy("trooper laser");
  def->primaryWeaponDef = &spy;
  goon.RequestShotToward(0, {1.0f, 0.0f, 0.0f});
  EXPECT_TRUE(goon.attackRequest0);
  for (int tick = 0; tick < 30 && spy.names.empty(); ++tick) {
    session.Update();
    if (goon.IsAnimationPlaying(47)) goon.attackRequest0 = false;  // what the AI does once it fires
  }
  ASSERT_EQ(spy.names.size(), 1u);
  EXPECT_EQ(spy.names[0], "Enemy-Laser");
  EXPECT_EQ(goon.primaryAttackCount, 1);
  def->primaryWeaponDef = laser;

  // Killed, it fades out and is removed with its drops thrown.
  goon.TakeDamage(1000.0f, nullptr);
  EXPECT_LE(goon.health, 0.0f);
  for (int tick = 0; tick < 240 && !data.GenericNpcs.empty(); ++tick) {
    session.Update();
    session.UpdateFrameObjects(TickLength);
  }
  EXPECT_TRUE(data.GenericNpcs.empty());
}

}  // namespace
}  // namespace zov::game
