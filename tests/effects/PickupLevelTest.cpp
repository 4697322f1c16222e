// The synthetic level with its breakables: a crate broken by damage shows its broken child
// and throws its drop, which bounces to rest on the stage's floor and is collected by the
// Player through the stage's pickup pass.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/Ammo.h"
#include "effects/Destructable.h"
#include "effects/EffectDefFactory.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "tests/world/PlayedLevel.h"
#include "tests/world/WorldTestKit.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

template <class T>
T* FindIn(Owner& owner, const char* instanceName = nullptr) {
  for (GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
    auto* found = dynamic_cast<T*>(o);
    if (found != nullptr && (instanceName == nullptr || (o->InstanceName && *o->InstanceName == instanceName))) return found;
  }
  return nullptr;
}

float Length(const ni::NiPoint3& v) { return std::sqrt(v.Dot(v)); }

TEST(PickupLevelTest, ABrokenCrateDropsAmmoThatRestsAndIsCollected) {
  fixtures::TestLevelOptions options;
  options.breakables = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load());
  LevelData& data = level.Level();
  Stage* stage = data.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  Player* player = data.Player;
  ASSERT_NE(player, nullptr);
  Destructable* crate = FindIn<Destructable>(*stage, "crate2");
  if (crate == nullptr) {
    stage->SpawnNamedInstance("crate2", true);
    crate = FindIn<Destructable>(*stage, "crate2");
  }
  ASSERT_NE(crate, nullptr);
  ASSERT_TRUE(crate->dropList);
  ASSERT_EQ(crate->dropList->entries.size(), 1u);
  EXPECT_EQ(crate->dropList->listId, 8);

  EXPECT_FALSE(crate->ApplyDamage(20.0f));
  EXPECT_TRUE(crate->ApplyDamage(0.5f));
  EXPECT_EQ(crate->model->childIndex, 1) << "the broken child shows";
  EXPECT_NE(data.InstanceFlags[8] & 0x8u, 0u);
  Ammo* drop = FindIn<Ammo>(*stage);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->state, Pickup::kDropping);
  EXPECT_EQ(drop->dropVelocity, (ni::NiPoint3{0.0f, 20.0f, 0.0f}));

  int bounces = 0;
  for (int tick = 0; tick < 2000 && drop->state == Pickup::kDropping; ++tick) {
    ASSERT_TRUE(drop->Update());
    const float before = Length(drop->dropVelocity);
    drop->PostUpdate();
    if (drop->bounces != bounces) {
      bounces = drop->bounces;
      // Gravity acts after the bounce: take its step back out.
      const ni::NiPoint3 bounced = drop->dropVelocity + ni::NiPoint3{0.0f, TickLength * 35.0f, 0.0f};
      EXPECT_NEAR(Length(bounced), 0.5f * before, 1e-3f * before) << "bounce " << bounces;
    }
  }
  ASSERT_EQ(drop->state, Pickup::kLying);
  EXPECT_GE(bounces, 3);
  EXPECT_LE(Length(drop->dropVelocity + ni::NiPoint3{0.0f, TickLength * 35.0f, 0.0f}), 0.5f);
  const ni::NiPoint3 rest = drop->GetTranslate();
  EXPECT_NEAR(rest.x, 0.0f, 1e-4f);
  EXPECT_NEAR(rest.z, -8.0f, 1e-4f);
  EXPECT_GT(rest.y, 0.0f);
  EXPECT_LT(rest.y, 2.0f) << "on the floor";

  const int before = player->GetAmmo(0);
  player->SetTranslate({rest.x, 0.0f, rest.z + 0.5f});
  stage->UpdatePickups();
  EXPECT_EQ(player->GetAmmo(0), before + 25);
  EXPECT_EQ(player->GetAmmo(3), 25) << "pistol ammo fills the first four slots";
  EXPECT_EQ(FindIn<Ammo>(*stage), nullptr);
}

// crate2 drops a gem (a collectable worth 1). The level's script keeps a quick save from
// before, brings the Player between the crate's place and the waypoint "Start" (4 from each,
// in reach of what falls there), twice respawns StageA (the crate comes whole) and throws a
// gem from "Start", and last loads the quick save. The Player smashes
// every whole crate2 he finds (the rig's blow: this level gives him nothing to hit with), so
// the gem would come again at each new crate and be taken again where he stands.
TEST(PickupLevelTest, ACollectableDropTakenStaysTakenThroughTheCratesRespawnAndAQuickLoad) {
  fixtures::ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.Native(0, 319);  // ZsQuickSave
  b.PushString("PLAYER");
  for (float v : {0.0f, 1.0f, -4.0f}) b.PushFloat(v);
  b.Native(0, 66);  // ZsSetTranslate
  for (int round = 0; round < 2; ++round) {
    b.PushString("StageA");
    b.Native(0, 321);  // ZsRespawnStage: the crate, whole
    b.PopBlock(fixtures::ScriptImageBuilder::kGlobals, 0, 4);
    b.PushString("gem");
    b.PushString("Start");
    b.PushInt(0);
    b.PushFloat(2.0f);
    b.Native(0, 77);  // ZsThrowPickup: a gem from "Start", 4 from the Player
    test::WaitSeconds(b, 4.0f);
  }
  b.Native(0, 318);  // ZsQuickLoad
  test::WaitSeconds(b, 2.0f);
  test::SetScriptGlobal(b, 8, 1);  // the end
  b.End();

  fixtures::TestLevelOptions options;
  options.breakables = true;
  options.crateDrops = "{mode_random;Pickup:_gem()}";
  options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  test::FakeSound sound;
  test::PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& data = played.Level();
  Def* gem = data.Defs->Find("gem");
  ASSERT_NE(gem, nullptr);
  std::set<const GameObject*> made;  // taken gems stay in the inventory: no address comes twice

  int smashed = 0;
  for (int n = 0; n < 20 * 60 && played.ScriptGlobal(8) == 0; ++n) {
    if (Stage* stage = data.FindStage("StageA")) {
      Destructable* crate = FindIn<Destructable>(*stage, "crate2");
      if (crate != nullptr && crate->box) {
        crate->ApplyDamage(25.0f);
        ++smashed;
      }
    }
    played.Frame();
    for (GameObject* o = gem->FirstInstance; o != nullptr; o = o->NextInstance) made.insert(o);
    ASSERT_LE(data.Collectables, 2) << "counted again, frame " << n << ", crates smashed " << smashed;
  }
  ASSERT_EQ(played.ScriptGlobal(8), 1u) << "the script ran to its end";
  EXPECT_EQ(smashed, 2) << "the crate came with each respawn of its stage";
  EXPECT_EQ(made.size(), 2u) << "dropped once and thrown once";
  EXPECT_EQ(data.Collectables, 2) << "each counted once, also after the quick load";
  EXPECT_EQ(data.CollectedDrops, (std::vector<std::int32_t>{1, 1}));
}

}  // namespace
}  // namespace zov::game
