// The synthetic level with its world objects loaded by the level loader with this library's
// hooks: the stage's statics, and its liquid surfaces found by their markers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "effects/EffectDefFactory.h"
#include "effects/Liquid.h"
#include "effects/Static.h"
#include "scene/NiBsp.h"
#include "scene/NiGeometry.h"
#include "script/LevelTriggerManager.h"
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

// A polygon static files its triangles in its stage's collision tree. Moved by a script
// into a room of another stage, it goes to that stage, and its triangles with it: the stage
// it left holds none of them, also once the static has gone with its new stage.
TEST(WorldObjectsLoadTest, APolygonStaticMovedIntoAnotherStagesRoomTakesItsTrianglesWithIt) {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  options.worldObjects = true;
  // StageB fills "RoomB" beyond x = 20, with a collision floor of its own.
  options.chainedStages = {"StageB"};
  options.stageRooms = true;
  options.chainedStageContent = true;
  test::HostlessTestLevel level(options);
  level.options.loadAllStages = true;
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();
  Stage* stageA = data.FindStage("StageA");
  Stage* stageB = data.FindStage("StageB");
  ASSERT_NE(stageA, nullptr);
  ASSERT_NE(stageB, nullptr);
  ASSERT_TRUE(stageA->Bsp);
  ASSERT_TRUE(stageB->Bsp);
  auto* triggers = dynamic_cast<LevelTriggerManager*>(data.TriggerManagerRef.get());
  ASSERT_NE(triggers, nullptr);
  Trigger* entry = triggers->GetOrCreate("wall1");
  ASSERT_NE(entry, nullptr);
  auto* wall = dynamic_cast<Static*>(static_cast<GameObject*>(entry->bound));
  ASSERT_NE(wall, nullptr);
  ASSERT_EQ(wall->OwnerRef, static_cast<Owner*>(stageA));
  // The wall's shapes, held so that they can be looked for after the wall has gone.
  std::vector<ni::NiPointer<ni::NiAVObject>> shapes;
  const std::function<void(ni::NiAVObject*)> collect = [&](ni::NiAVObject* object) {
    if (dynamic_cast<ni::NiTriShape*>(object) != nullptr) shapes.emplace_back(object);
    if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
      for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
        if (child) collect(child.Get());
      }
    }
  };
  collect(wall->Node.Get());
  ASSERT_FALSE(shapes.empty());
  auto records = [&shapes](const Stage* stage) {
    int n = 0;
    if (stage->Bsp) {
      for (const auto& record : stage->Bsp->meshRecords) {
        for (const ni::NiPointer<ni::NiAVObject>& shape : shapes) n += record && record->shape.Get() == shape.Get();
      }
    }
    return n;
  };
  const int count = static_cast<int>(shapes.size());
  ASSERT_EQ(records(stageA), count);
  ASSERT_EQ(records(stageB), 0);

  triggers->SetPosition(entry, {fixtures::kStageRoomSplits[0] + 10.0f, 0.0f, 0.0f});  // a script's move
  level.TheSession().Update();
  ASSERT_EQ(wall->OwnerRef, static_cast<Owner*>(stageB)) << "in StageB's room";
  EXPECT_EQ(records(stageA), 0);
  EXPECT_EQ(records(stageB), count);

  stageB->Unload();  // as it streams out: its objects go
  EXPECT_EQ(records(stageA), 0) << "none of the wall's triangles stay behind";
}

}  // namespace
}  // namespace zov::game
