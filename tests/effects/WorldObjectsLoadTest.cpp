// The synthetic level with its world objects loaded by the level loader with this library's
// hooks: the stage's statics, and its liquid surfaces found by their markers.
#include <gtest/gtest.h>

#include "effects/EffectDefFactory.h"
#include "effects/Liquid.h"
#include "effects/Static.h"
#include "scene/NiBsp.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/Stage.h"
#include "world/StaticDef.h"

namespace zov::game {
namespace {

TEST(WorldObjectsLoadTest, StagesSpawnStaticsAndLiquidsFromTheirFiles) {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  options.worldObjects = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load());
  Stage* stage = level.Level().FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  std::map<std::string, Static*> statics;
  std::vector<Liquid*> liquids;
  for (GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
    if (auto* prop = dynamic_cast<Static*>(o)) statics[prop->DefRef->Name] = prop;
    if (auto* liquid = dynamic_cast<Liquid*>(o)) liquids.push_back(liquid);
  }
  ASSERT_EQ(statics.size(), 4u);
  EXPECT_TRUE(statics["Float"]->Box);
  EXPECT_TRUE(static_cast<StaticDef*>(statics["Float"]->DefRef)->PhysicsOn);
  EXPECT_FALSE(statics["Wall"]->Box) << "a polygon static files its triangles instead";
  EXPECT_TRUE(statics["seesaw_Plank"]->Seesaw);
  EXPECT_EQ(statics["Float"]->BasePosition, (ni::NiPoint3{10, 0, 0}));

  ASSERT_EQ(liquids.size(), 2u);
  for (Liquid* liquid : liquids) EXPECT_TRUE(liquid->Initialised) << liquid->DefRef->Name;
  EXPECT_EQ(level.Level().LiquidShares.size(), 2u) << "lava and water each have their own";
  const bool lavaFirst = liquids[0]->DefRef->Name == "Liquid_Lava";
  Liquid* water = lavaFirst ? liquids[1] : liquids[0];
  EXPECT_EQ(water->FlowX, 1.0f);
  EXPECT_EQ((lavaFirst ? liquids[0] : liquids[1])->ColourMode, 3);
}

}  // namespace
}  // namespace zov::game
