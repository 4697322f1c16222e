/*
 * Checks how the trigger manager ties named entries to the nodes, waypoints, objects and camera of
 * a level, and how positions, rotations and sizes are read and written through them. The tests
 * that need a level load their own through the harness and stop if it fails. They then get entries
 * by name and watch two fields, what the entry is bound to and its kind, while things are named,
 * deleted, unloaded or rebound. Entry pointers are kept across those changes, so an entry must
 * outlive what it was bound to.
 */
#include "script/LevelTriggerManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/NiCamera.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Camera.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

using game::LevelTriggerManager;
using game::Trigger;

// A script holding nothing but its end: the harness needs one to load, and the tests drive the
// manager directly.
fixtures::ScriptImageBuilder Idle() {
  fixtures::ScriptImageBuilder b;
  b.End();
  return b;
}

TEST(LevelTriggerManagerTest, HashWeighsOnlyTheLastFifteenCharacters) {
  // 5 x 'z' (0x7a) + 7 x 'y' + ... : the length, then the last character times 5 and so on.
  EXPECT_EQ(LevelTriggerManager::Hash("ab"), 2u + 'b' * 5u + 'a' * 7u);
  // Both names have 20 characters and differ in the first five only, so the hashes agree. In the
  // next pair the sixth character differs too; it is the fifteenth from the end and still counts.
  EXPECT_EQ(LevelTriggerManager::Hash("AAAAA123456789012345"), LevelTriggerManager::Hash("zzzzz123456789012345"));
  EXPECT_NE(LevelTriggerManager::Hash("AAAAAA23456789012345"), LevelTriggerManager::Hash("zzzzzz23456789012345"));
  // Characters weigh in as signed: 0xff is -1, so the sum is 1 - 5, wrapped to 0xFFFFFFFC.
  EXPECT_EQ(LevelTriggerManager::Hash("\xff"), 1u + static_cast<std::uint32_t>(-1 * 5));
}

TEST(LevelTriggerManagerTest, StageTriggerNodesBindByTheirNames) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  LevelTriggerManager& t = h.triggers();
  struct Case {
    const char* name;
    std::uint32_t kind;
    bool magnet;
    ni::NiPoint3 size;
  };
  // "Box" gives kind 4 at either end of the name, with three extents; the other names give kind 3,
  // and "door" has a size in x alone.
  const Case cases[] = {
      {"BoxDoor", 4, false, {4, 6, 4}}, {"DoorBox", 4, false, {2, 2, 2}}, {"door", 3, false, {5, 0, 0}},
      {"Magnet01", 3, true, {}},         {"Bare", 3, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trigger* entry = t.Find(c.name);
    ASSERT_NE(entry, nullptr) << "the stage's trigger list makes the entry";
    EXPECT_NE(entry->bound, nullptr);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->magnet, c.magnet);
    EXPECT_EQ(t.GetNodeSize(entry), c.size);
    // Only kind 4 has a box size: "door" has node size {5, 0, 0} but box size zero.
    EXPECT_EQ(t.GetBoxSize(entry), c.kind == 4 ? c.size : ni::NiPoint3{});
  }
  EXPECT_EQ(t.GetPosition(t.Find("BoxDoor")), (ni::NiPoint3{0, 0, 10}));
  ASSERT_EQ(t.GetMagnets().size(), 1u);
  EXPECT_EQ(t.GetMagnets()[0]->name, "Magnet01");
  // Names ignore case only where the hashes agree.
  EXPECT_EQ(t.Find("DOOR"), nullptr);
  EXPECT_EQ(t.Find(nullptr), nullptr);
  EXPECT_EQ(t.GetOrCreate(nullptr), nullptr);
}

TEST(LevelTriggerManagerTest, ObjectsWinOverWaypointsAndFourthStagesAreNotSearched) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  std::vector<game::Stage*> stages;
  // The level already holds StageA, so stages[1] is its third stage and stages[2] its fourth.
  for (const char* name : {"StageB", "StageC", "StageD"}) stages.push_back(h.level().CreateStage(name));
  ASSERT_EQ(h.level().Stages.size(), 4u);
  LevelTriggerManager& t = h.triggers();
  // "Start" is a waypoint of StageA; a level object of that name comes first.
  Trigger* start = t.GetOrCreate("Start");
  EXPECT_EQ(start->kind, 2u);
  game::GameObject* object = h.AddObject("Start", 0, nullptr, {1, 2, 3});
  t.RebindAll();
  EXPECT_EQ(start->kind, 2u) << "a bound entry keeps its kind";
  // Nothing has this name yet, so the entry is made unbound with kind 0 and waits for an object.
  Trigger* fresh = t.GetOrCreate("Start2");
  EXPECT_EQ(fresh->kind, 0u);
  EXPECT_EQ(t.Find("Start3"), nullptr);
  h.AddObject("Start2", 0);
  h.AddObject("Start3", 0);
  EXPECT_EQ(fresh->kind, 1u) << "naming an object binds an existing entry";
  EXPECT_EQ(t.Find("Start3"), nullptr) << "only a character makes its entry";
  (void)object;

  h.AddObject("InD", 0, stages[2]);
  h.AddObject("InC", 0, stages[1]);
  // StageD is fourth and is not searched, so the entry stays unbound, while the object in StageC,
  // the third, is found.
  Trigger* inD = t.GetOrCreate("InD");
  EXPECT_EQ(inD->bound, nullptr);
  EXPECT_EQ(t.GetOrCreate("InC")->kind, 1u);
}

TEST(LevelTriggerManagerTest, ACharacterEntryKeepsItsKindAfterTheCharacterGoes) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  LevelTriggerManager& t = h.triggers();
  // Not in any owner's list, so only naming it binds it.
  game::Def* def = h.level().Defs->Add(std::make_unique<KindDef>("hero", game::DefKind::Character));
  auto* hero = new PlainObject(&h.level(), def);
  hero->SetName("Hero");
  hero->SetInstanceId(7);
  Trigger* entry = t.Find("Hero");
  ASSERT_NE(entry, nullptr) << "a named character makes its entry";
  EXPECT_EQ(entry->kind, 5u);
  EXPECT_EQ(hero->TriggerEntry, entry);
  // A plain object of that name, named before it had an id, so nothing bound it.
  auto* plain = new PlainObject(&h.level(), def);
  plain->SetOwner(&h.level());
  plain->SetName("Hero");
  // The plain object outlives the hero under the same name, so a null binding after RebindAll
  // shows that the entry did not fall back to it.
  delete hero;
  EXPECT_EQ(entry->bound, nullptr);
  EXPECT_EQ(entry->kind, 5u);
  t.RebindAll();
  EXPECT_EQ(entry->bound, nullptr) << "a kind-5 entry searches only the characters";
}

TEST(LevelTriggerManagerTest, CameraEntryFollowsTheCameraAndIgnoresWrites) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  LevelTriggerManager& t = h.triggers();
  Trigger* cam = t.GetOrCreate("$CAM");
  EXPECT_EQ(cam->kind, 7u);
  // The camera moves after its entry was made, so the position must be read from the camera itself
  // and not from a copy taken at binding.
  h.level().SceneCamera->world.translation = {1, 2, 3};
  EXPECT_EQ(t.GetPosition(cam), (ni::NiPoint3{1, 2, 3}));
  t.SetPosition(cam, {9, 9, 9});
  t.Translate(cam, {1, 1, 1});
  EXPECT_EQ(h.level().SceneCamera->world.translation, (ni::NiPoint3{1, 2, 3}));
}

TEST(LevelTriggerManagerTest, WaypointRotationKeepsTheHeadingItIsGiven) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  LevelTriggerManager& t = h.triggers();
  Trigger* start = t.GetOrCreate("Start");
  ASSERT_EQ(start->kind, 2u);
  // -2.5 and 3.0 lie beyond a quarter turn, where the sine alone is ambiguous: sin 3.0 is about
  // 0.141, which an arcsine would turn back into 0.14. Both sine and cosine must survive the round
  // trip.
  for (float yaw : {0.7f, -2.5f, 3.0f}) {
    const ni::NiMatrix3 m = game::HeadingRotation(yaw);
    t.SetRotation(start, m);
    const ni::NiMatrix3 back = t.GetRotation(start);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-6f) << yaw;
    }
  }
  t.SetPosition(start, {4, 5, 6});
  EXPECT_EQ(t.GetPosition(start), (ni::NiPoint3{4, 5, 6}));
}

TEST(LevelTriggerManagerTest, UnloadingAStageLetsGoOfItsWaypointsAndNodes) {
  LevelScriptHarness h(Idle());
  ASSERT_TRUE(h.Ok()) << h.Error();
  LevelTriggerManager& t = h.triggers();
  Trigger* start = t.GetOrCreate("Start");
  Trigger* box = t.Find("BoxDoor");
  ASSERT_NE(start->bound, nullptr);
  ASSERT_NE(box->bound, nullptr);
  game::Stage* stage = h.level().Stages[0].get();
  stage->Unload();
  EXPECT_EQ(start->bound, nullptr);
  EXPECT_EQ(box->bound, nullptr);
  // The stage object is still in the level's list here, so the rebind has to pass over it by its
  // state.
  t.RebindAll();
  EXPECT_EQ(box->bound, nullptr) << "the unloading stage's nodes are not bound again";
  EXPECT_EQ(t.GetPosition(box), (ni::NiPoint3{}));
}

}  // namespace
}  // namespace zov::script::test
