#include "world/GameObject.h"

#include <gtest/gtest.h>

#include "WorldTestKit.h"
#include "scene/NiBSPNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "world/Stage.h"
#include "world/StaticDef.h"

namespace zov::game {
namespace {

using test::Log;
using test::RecordingOwner;
using test::TestDef;
using test::TestObject;

TEST(GameObjectTest, NamesTheNodeAfterCategoryDefAndInstance) {
  LevelData level;
  StaticDef def("Crate");
  TestObject object(&level, &def);
  object.Node->name = "kept";
  object.SetName(nullptr);
  EXPECT_EQ(object.Node->name, "kept");
  EXPECT_FALSE(object.InstanceName.has_value());

  object.SetName("crate1");
  EXPECT_EQ(object.Node->name, "StaticDef::Crate(crate1)");
  EXPECT_EQ(object.InstanceName, "crate1");

  object.SetName(std::string(300, 'x').c_str());
  EXPECT_EQ(object.Node->name.size(), 255u);  // cut, not overrun
  object.SetName(nullptr);
  EXPECT_FALSE(object.InstanceName.has_value());
}

TEST(GameObjectTest, DestructionClearsOnlyAValidInstanceSpawnedBit) {
  struct Case {
    std::uint32_t id;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {0, {3, 3, 3, 3}},  // no instance
      {2, {3, 3, 2, 3}},
      {4, {3, 3, 3, 3}},  // at InstanceCount
      {900, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    LevelData level;
    level.InstanceCount = 4;
    level.InstanceFlags = {3, 3, 3, 3};
    TestDef def("d");
    auto* object = new TestObject(&level, &def);
    object->InstanceId = c.id;
    delete object;
    EXPECT_EQ(level.InstanceFlags, c.expected) << c.id;
  }
}

TEST(GameObjectTest, SettingTheSameOwnerMovesTheObjectLastWithTheFourCalls) {
  LevelData level;
  TestDef def("d");
  Log log;
  RecordingOwner owner(&log);
  auto* a = new TestObject(&level, &def, "a", &log);
  auto* b = new TestObject(&level, &def, "b", &log);
  a->SetOwner(&owner);
  b->SetOwner(&owner);
  log.clear();

  a->SetOwner(&owner);
  EXPECT_EQ(log, (Log{"OnDetach a", "Detach a", "Attach a", "OnAttach a"}));
  EXPECT_EQ(owner.NextObject(nullptr), b);
  EXPECT_EQ(owner.NextObject(b), a);
  EXPECT_EQ(owner.NextObject(a), nullptr);
  EXPECT_EQ(a->Node->GetParent(), owner.node.Get());

  log.clear();
  a->SetOwner(nullptr);
  EXPECT_EQ(log, (Log{"OnDetach a", "Detach a"}));
  EXPECT_EQ(owner.FirstObject, b);
  EXPECT_EQ(b->PrevSibling, nullptr);
  delete a;
}

TEST(GameObjectTest, DeletingWhileWalkingWithNextObjectSkipsNone) {
  LevelData level;
  TestDef def("d");
  Log log;
  RecordingOwner owner(&log);
  for (char tag : std::string("abcde")) (new TestObject(&level, &def, std::string(1, tag), &log))->SetOwner(&owner);
  log.clear();
  for (GameObject* obj = owner.NextObject(nullptr); obj != nullptr;) {
    GameObject* next = owner.NextObject(obj);
    delete obj;
    obj = next;
  }
  EXPECT_EQ(owner.FirstObject, nullptr);
  EXPECT_EQ(def.FirstInstance, nullptr);
  // Each deletion detaches from the owner without OnDetach.
  EXPECT_EQ(log, (Log{"object a", "Detach a", "object b", "Detach b", "object c", "Detach c", "object d",
                      "Detach d", "object e", "Detach e"}));
}

TEST(GameObjectTest, ADefDeletesItsLiveInstancesAndDeletionKeepsItsListLinked) {
  LevelData level;
  Log log;
  auto def = std::make_unique<TestDef>("d");
  auto* a = new TestObject(&level, def.get(), "a", &log);
  auto* b = new TestObject(&level, def.get(), "b", &log);
  auto* c = new TestObject(&level, def.get(), "c", &log);
  EXPECT_EQ(def->FirstInstance, a);
  delete b;
  EXPECT_EQ(a->NextInstance, c);
  EXPECT_EQ(c->PrevInstance, a);
  def.reset();
  EXPECT_EQ(log, (Log{"object b", "object a", "object c"}));
}

TEST(GameObjectTest, DestructionStopsTheSoundsOfItsTriggerEntryAndUnbindsIt) {
  LevelData level;
  test::FakeSound sound;
  level.Sound = &sound;
  auto triggers = std::make_shared<test::FakeTriggerManager>();
  level.TriggerManagerRef = triggers;
  TestDef def("d");
  auto* object = new TestObject(&level, &def);
  auto entry = std::make_unique<Trigger>();
  entry->kind = 1;
  entry->bound = object;
  Trigger* raw = entry.get();
  triggers->entries.push_back(std::move(entry));
  object->SetTrigger(raw);

  object->SetInstanceId(5);  // unnamed: no binding asked for
  EXPECT_TRUE(triggers->bindCalls.empty());
  object->SetName("n");
  EXPECT_EQ(triggers->bindCalls.size(), 1u);

  delete object;
  EXPECT_EQ(sound.stoppedOwners, (std::vector<const void*>{raw}));
  EXPECT_EQ(raw->bound, nullptr);
}

// Two rooms side by side at x = 0, one in each of two stages.
struct TwoRoomLevel {
  TwoRoomLevel() {
    group = ni::NiNew<ni::NiRoomGroup>();
    for (int i = 0; i < 2; ++i) {
      rooms[i] = ni::NiNew<ni::NiRoom>();
      ni::NiPointer<ni::NiWall> wall = ni::NiNew<ni::NiWall>();
      wall->worldPlane = i == 0 ? ni::NiPlane{{-1.0f, 0.0f, 0.0f}, 0.0f} : ni::NiPlane{{1.0f, 0.0f, 0.0f}, 0.0f};
      rooms[i]->walls.emplace_back(wall.Get());
      group->rooms.push_back(rooms[i]);
      stages[i] = level.CreateStage(i == 0 ? "West" : "East");
      stages[i]->FilledRooms.push_back(rooms[i]);
    }
    level.Rooms = group;
  }
  LevelData level;
  ni::NiPointer<ni::NiRoomGroup> group;
  ni::NiPointer<ni::NiRoom> rooms[2];
  Stage* stages[2];
};

TEST(GameObjectTest, UpdateRoomMovesIntoTheRoomAndToTheStageHoldingIt) {
  TwoRoomLevel world;
  TestDef def("crate");
  auto* object = new TestObject(&world.level, &def);
  object->SetOwner(world.stages[0]);
  object->SetTranslate({-5.0f, 0.0f, 0.0f});
  EXPECT_EQ(object->Node->GetParent(), world.rooms[0].Get());
  EXPECT_EQ(object->OwnerRef, world.stages[0]);
  EXPECT_FALSE(object->UpdateRoom());  // already there

  // The hand-over to the other stage attaches the node to that stage's node, as every new
  // owner does; the room check that handed it over hangs it in the room again at once, so an
  // object that stops there stands in its room.
  object->SetTranslate({5.0f, 0.0f, 0.0f});
  EXPECT_EQ(object->OwnerRef, world.stages[1]);
  EXPECT_EQ(object->Node->GetParent(), world.rooms[1].Get());
  EXPECT_FALSE(object->UpdateRoom());  // already there
  EXPECT_EQ(object->OwnerRef, world.stages[1]);

  // A level-owned object changes room but keeps its owner.
  auto* own = new TestObject(&world.level, &def);
  own->SetOwner(&world.level);
  own->SetTranslate({5.0f, 0.0f, 0.0f});
  EXPECT_EQ(own->Node->GetParent(), world.rooms[1].Get());
  EXPECT_EQ(own->OwnerRef, &world.level);
}

// Objects come and go in a room all level long (debris, shots, spawns), and some wander to
// the next room and back: over rounds the room and the stage's node keep no more slots than
// the objects that stood in them at once.
TEST(GameObjectTest, RoomsAndOwnersKeepNoEmptySlotsAsObjectsComeAndGo) {
  TwoRoomLevel world;
  TestDef def("debris");
  auto* wanderer = new TestObject(&world.level, &def);
  wanderer->SetOwner(&world.level);
  for (int round = 0; round < 10; ++round) {
    std::vector<TestObject*> objects;
    for (int i = 0; i < 17; ++i) {
      auto* object = new TestObject(&world.level, &def);
      object->SetOwner(world.stages[0]);
      object->SetTranslate({-1.0f - static_cast<float>(i), 0.0f, 0.0f});
      ASSERT_EQ(object->Node->GetParent(), world.rooms[0].Get());
      objects.push_back(object);
    }
    wanderer->SetTranslate({round % 2 == 0 ? 5.0f : -5.0f, 0.0f, 0.0f});
    for (TestObject* object : objects) delete object;  // first in, first out
  }
  for (ni::NiNode* node : {static_cast<ni::NiNode*>(world.rooms[0].Get()), static_cast<ni::NiNode*>(world.rooms[1].Get()),
                           world.stages[0]->Node.Get(), world.level.DynamicNode.Get()}) {
    EXPECT_LE(node->GetArrayCount(), 18u) << node->GetChildCount() << " children";
  }
}

TEST(GameObjectTest, ThePlayerNeverChangesRoomOrStage) {
  TwoRoomLevel world;
  TestDef playerDef("Vek", 0x3);
  auto* player = new TestObject(&world.level, &playerDef);
  player->SetOwner(world.stages[0]);
  player->SetTranslate({5.0f, 0.0f, 0.0f});
  EXPECT_FALSE(player->UpdateRoom());
  EXPECT_EQ(player->Node->GetParent(), world.stages[0]->Node.Get());
  EXPECT_EQ(player->OwnerRef, world.stages[0]);
}

TEST(GameObjectTest, ALightLightsTheObjectOnly) {
  LevelData level;
  TestDef def("d");
  TestObject object(&level, &def);
  object.CreateLight();
  ASSERT_TRUE(object.Light);
  EXPECT_EQ(object.Light->GetParent(), object.Node.Get());
  EXPECT_EQ(object.Light->GetAffectedNodes(), (std::vector<ni::NiNode*>{object.Node.Get()}));
  object.Light->dimmer = 0.25f;
  object.ResetLight();  // no ground below: the dimmer stays
  EXPECT_EQ(object.Light->dimmer, 0.25f);
}

}  // namespace
}  // namespace zov::game
