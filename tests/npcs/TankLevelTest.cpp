// A Tank in the synthetic level, run by the session's ticks: a script's order in mode 1
// aims it at a point, and its aim's fire key sends one "Tank_Laser_shot" from each tip there.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/EffectDefFactory.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "gamedata/XbeImage.h"
#include "npcs/NpcKinds.h"
#include "scene/NiStream.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/DefScene.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// The tank's archive: idle, the low and high aims (each with a fire key at 0.1 s), and the
// nodes "tip1", "tip2", "turret_rotate" and "pod_rotate".
std::vector<std::uint8_t> TankLevelArchive() {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Tank_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"tip1", "tip2", "turret_rotate", "pod_rotate"};
  for (unsigned index : {0u, 13u, 47u, 77u, 245u, 246u}) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = fixtures::XbeBuilder::AnimationName(index);
    if (index == 245 || index == 246) sequence.textKeys = {{0.1f, "morph:firew"}};
    archive.Add(sequence);
  }
  return archive.Build();
}

TEST(TankLevelTest, ATankInModeOneFiresALaserFromEachTipAtTheTarget) {
  fixtures::TestLevelOptions options;
  options.npcs = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();
  ASSERT_NE(data.Player, nullptr);
  data.Player->SetTranslate({20.0f, 0.0f, 15.0f});

  // The laser the tank's constructor looks up; without a scene its shots are plain
  // projectiles that keep what the tank sets.
  Def* laser = data.Defs->Add(std::make_unique<ProjectileDef>("TankFx_Laser"));
  auto def = std::make_unique<GenericNPCDef>("tank");
  const std::vector<std::uint8_t> bytes = TankLevelArchive();
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, {});
  def->ComputeVariantCounts();
  auto& kept = *static_cast<GenericNPCDef*>(data.Defs->Add(std::move(def)));
  Stage* stage = data.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  auto& tank = dynamic_cast<Tank&>(*kept.Spawn(data, stage, {-15.0f, 0.0f, 15.0f}, ni::NiMatrix3(), "tank1"));
  EXPECT_EQ(tank.characterType, 11u);
  ASSERT_TRUE(tank.model);
  ASSERT_EQ(tank.laserEffect, laser);
  ASSERT_TRUE(tank.tip1 && tank.tip2);
  // The two barrels sit apart.
  tank.tip2->local.translation = {0.0f, 1.0f, 2.0f};
  level.TheSession().Update();
  level.TheSession().UpdateFrameObjects(TickLength);

  const ni::NiPoint3 target = data.Player->GetTargetPoint();
  tank.FireWeapon(1, target);
  std::vector<Projectile*> shots;
  std::vector<ni::NiPoint3> muzzles;
  for (int tick = 0; tick < 60 && shots.size() < 2; ++tick) {
    muzzles = {tank.tip1->world.translation, tank.tip2->world.translation};
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
    shots.clear();
    for (GameObject* o = data.NextObject(nullptr); o != nullptr; o = data.NextObject(o)) {
      if (auto* shot = dynamic_cast<Projectile*>(o); shot != nullptr && shot->DefRef == laser) shots.push_back(shot);
    }
  }
  ASSERT_EQ(shots.size(), 2u) << "one laser per tip";
  EXPECT_GT(std::fabs(muzzles[0].z - muzzles[1].z), 1.0f);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    Projectile& shot = *shots[i];
    EXPECT_EQ(shot.InstanceName.value_or(""), "Tank_Laser_shot");
    EXPECT_EQ(shot.shooter, &tank);
    ni::NiPoint3 d = target - muzzles[i];
    ni::NiPoint3::Normalize(d);
    const ni::NiPoint3 flight = shot.GetRotate().GetColumn(0);
    EXPECT_NEAR(flight.Dot(d), 1.0f, 1e-3f) << "aimed from its own tip at the target";
  }
  EXPECT_NE(shots[0]->GetRotate().GetColumn(0).z, shots[1]->GetRotate().GetColumn(0).z);
}

}  // namespace
}  // namespace zov::game
