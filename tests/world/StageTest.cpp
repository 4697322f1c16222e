/*
 * Checks a stage's lookups and what its two endings take away, with stages made by a bare level
 * and filled by hand instead of from a file. Unload empties what the stage holds but leaves the
 * stage and its node usable, while RemoveStage ends the stage itself. The order of the teardown is
 * read from a shared log that objects write to as they are destroyed, so the tests clear it just
 * before the step they measure.
 */
#include "world/Stage.h"

#include <gtest/gtest.h>

#include "WorldTestKit.h"
#include "scene/NiRoom.h"
#include "world/LevelAnimations.h"

namespace zov::game {
namespace {

using test::Log;
using test::TestDef;
using test::TestObject;

// Notes whether the stage node was still in the scene when the object went.
class WitnessObject : public TestObject {
 public:
  WitnessObject(LevelData* level, Def* def, Stage* stage, Log* log) : TestObject(level, def, "w", log), stage(stage) {}
  ~WitnessObject() override {
    // Runs before the base destructor, so this entry comes ahead of the base's "object w".
    log->push_back(stage->Node && stage->Node->GetParent() == Level->SceneRoot.Get() ? "node in scene" : "node gone");
  }
  Stage* stage;
};

// Waypoint names are compared without case and the first match wins: "start" finds the one at x =
// 1, not the later START.
TEST(StageTest, RoomsAndWaypoints) {
  LevelData level;
  Stage* stage = level.CreateStage("Room_A");
  EXPECT_TRUE(stage->IsKind(2));
  EXPECT_TRUE(stage->IsKind(0));
  EXPECT_FALSE(stage->IsKind(1));
  EXPECT_EQ(stage->GetAttachNode(nullptr), stage->Node.Get());
  EXPECT_FALSE(stage->HasRoom(nullptr));
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
  EXPECT_FALSE(stage->HasRoom(room.Get()));
  stage->FilledRooms.push_back(room);
  EXPECT_TRUE(stage->HasRoom(room.Get()));

  stage->Waypoints.push_back({{1.0f, 2.0f, 3.0f}, 0.5f, "Start"});
  stage->Waypoints.push_back({{}, 0.0f, "START"});
  ASSERT_NE(stage->FindWaypoint("start"), nullptr);
  EXPECT_EQ(stage->FindWaypoint("start")->Position.x, 1.0f);
  EXPECT_EQ(stage->FindWaypoint("exit"), nullptr);
}

// Ladders and links outlast an unload; objects, waypoints, instances and room contents don't.
TEST(StageTest, UnloadDropsWhatTheFileBroughtAndKeepsTheNode) {
  Log log;
  LevelData level;
  TestDef def("crate");
  Stage* stage = level.CreateStage("A");
  (new TestObject(&level, &def, "crate", &log))->SetOwner(stage);
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
  ni::NiPointer<ni::NiNode> fixture = ni::NiNew<ni::NiNode>();
  room->AddObject(fixture.Get());
  stage->FilledRooms.push_back(room);
  // The fixture is listed here as well as in the room, which is how the stage knows what to take
  // out.
  stage->RoomObjects.push_back(fixture);
  stage->Waypoints.resize(2);
  stage->Instances.resize(3);
  stage->Ladders.resize(1);
  stage->LinkEnd = "B";  // the stage file's link record names the next stage
  log.clear();

  stage->Unload();
  EXPECT_EQ(log, (Log{"object crate"}));
  EXPECT_EQ(stage->FirstObject, nullptr);
  EXPECT_TRUE(stage->Waypoints.empty());
  EXPECT_TRUE(stage->Instances.empty());
  EXPECT_TRUE(stage->FilledRooms.empty());
  EXPECT_TRUE(stage->RoomObjects.empty());
  EXPECT_EQ(fixture->GetParent(), nullptr);  // out of the room
  EXPECT_TRUE(room->fixtures.empty());
  EXPECT_EQ(stage->Ladders.size(), 1u);
  EXPECT_EQ(stage->LinkEnd, "B");
  EXPECT_EQ(stage->Node->GetParent(), level.SceneRoot.Get());
}

TEST(StageTest, DestructionDeletesObjectsBeforeTheNodeLeavesAndRebindsTriggers) {
  Log log;
  LevelData level;
  auto triggers = std::make_shared<test::FakeTriggerManager>();
  level.TriggerManagerRef = triggers;
  TestDef def("crate");
  Stage* stage = level.CreateStage("A");
  // A second reference keeps the node alive so its parent can be read after the stage is gone.
  ni::NiPointer<ni::NiNode> node = stage->Node;
  (new WitnessObject(&level, &def, stage, &log))->SetOwner(stage);
  log.clear();
  level.RemoveStage(stage);
  EXPECT_EQ(log, (Log{"node in scene", "object w"}));
  EXPECT_EQ(node->GetParent(), nullptr);
  EXPECT_EQ(triggers->rebinds, 1);
}

}  // namespace
}  // namespace zov::game
