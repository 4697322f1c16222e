#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/Destructable.h"
#include "effects/Static.h"
#include "scene/NiBSPNode.h"
#include "scene/NiPortal.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "script/natives/NativeContext.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/DefScene.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;
using S = std::string;

ni::NiPoint3 At(game::GameObject* o) { return o->Node->local.translation; }

TEST(ObjectNativesTest, GetTranslateLeavesThreeFloats) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushInt(0xabcdef);  // below the call: must survive it
  CallNative(b, 67, {S("BoxDoor")}, 0, 12);
  b.Pop(Mode::kGlobals, 12);
  CallNative(b, 67, {S("NoSuchThing")}, 16, 12);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  EXPECT_EQ(h.GlobalPoint(0), (ni::NiPoint3{0.0f, 0.0f, 10.0f}));
  EXPECT_EQ(h.Global(12), 0xabcdefu);
  EXPECT_EQ(h.GlobalPoint(16), (ni::NiPoint3{}));
  game::Trigger* unknown = h.triggers().Find("NoSuchThing");
  ASSERT_NE(unknown, nullptr) << "an unknown name makes an unbound entry";
  EXPECT_EQ(unknown->kind, 0u);
}

TEST(ObjectNativesTest, ANativeWithoutCodeReportsOnceZeroesAndKeepsTheStack) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  b.PushInt(0x5151);
  for (std::uint32_t at : {0u, 4u}) CallNative(b, 75, {S("coin1")}, at, 4);  // no code
  b.PushInt(1);
  b.PushInt(2);
  b.Native(0, 62);  // the two-argument ZsLookAt: no code, no result
  b.Pop(Mode::kGlobals, 8);
  b.End();
  testing::internal::CaptureStderr();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.Global(0), 0u);
  EXPECT_EQ(h.Global(4), 0u);
  EXPECT_EQ(h.Global(8), 0x5151u) << "arguments popped, nothing left over";
  auto count = [&err](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("NOT PORTED native 0:75 ZsIsPickupPickupable\n"), 1u);
  EXPECT_EQ(count("NOT PORTED native 0:62 ZsLookAt\n"), 1u);
}

TEST(ObjectNativesTest, ABadStringAddressHaltsOnlyItsThread) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  auto child = b.NewLabel();
  b.PushAddress(Mode::kGlobals, 12);
  b.Spawn(child, 0, 64);
  b.PushInt(2);
  b.Pop(Mode::kGlobals, 4);
  b.End();
  b.Bind(child);
  CallNative(b, 67, {std::uint32_t{0x10}}, 0, 12);  // not script memory
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 8);
  b.End();
  testing::internal::CaptureStderr();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.Global(8), 0u) << "the thread stopped at the native";
  EXPECT_EQ(h.Global(4), 2u) << "the main thread went on";
}

TEST(ObjectNativesTest, TransformsMoveAndTurnTargets) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushFloat(1.0f);
  b.Wait();  // the test adds the objects during the first tick
  CallNative(b, 66, {S("Target"), 1.0f, 2.0f, 3.0f});
  CallNative(b, 68, {S("Target"), 1.0f, 1.0f, 1.0f});
  CallNative(b, 65, {S("Other"), S("door")});
  CallNative(b, 63, {S("Above"), 0.0f, 15.0f, 0.0f});   // straight above: the other up vector
  CallNative(b, 63, {S("Level"), 20.0f, 0.0f, 0.0f});   // aims 5 above the point
  CallNative(b, 311, {S("Target"), S("Nowhere")}, 0, 4);
  CallNative(b, 311, {std::uint32_t{0}, S("Target")}, 4, 4);
  CallNative(b, 313, {S("Level"), S("door")}, 8, 4);
  CallNative(b, 314, {S("Level"), S("Target")}, 12, 4);
  CallNative(b, 317, {S("door")}, 16, 4);
  CallNative(b, 317, {S("BoxDoor")}, 20, 4);
  CallNative(b, 317, {S("DoorBox")}, 24, 4);
  CallNative(b, 82, {S("door"), 3.0f});
  CallNative(b, 84, {}, 28, 12);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::GameObject* target = h.AddObject("Target", 0);
  game::GameObject* other = h.AddObject("Other", 0);
  game::GameObject* above = h.AddObject("Above", 0, nullptr, {0, 0, 0});
  game::GameObject* level = h.AddObject("Level", 0, nullptr, {10, 0, 0});
  h.AddObject("Guard", game::DefKind::Character, h.level().Stages[0].get(), {1, 1, 10});
  game::Player* player = h.AddPlayer("Hero", {0, 2, 0});
  h.Tick(70);
  EXPECT_EQ(At(target), (ni::NiPoint3{2, 3, 4}));
  EXPECT_EQ(At(other), (ni::NiPoint3{10, 0, 0}));
  const ni::NiMatrix3 up = above->GetRotate();
  EXPECT_EQ(up.GetColumn(0), (ni::NiPoint3{0, 1, 0}));
  EXPECT_EQ(up.GetColumn(1), (ni::NiPoint3{0, 0, 1})) << "the up vector itself";
  EXPECT_EQ(up.GetColumn(2), (ni::NiPoint3{1, 0, 0}));
  const ni::NiPoint3 aim = level->GetRotate().GetColumn(0);
  EXPECT_NEAR(aim.x, 10.0f / std::sqrt(125.0f), 1e-6f);
  EXPECT_NEAR(aim.y, 5.0f / std::sqrt(125.0f), 1e-6f) << "a target level with the point turns upward";
  EXPECT_FLOAT_EQ(h.GlobalFloat(0), std::sqrt(29.0f)) << "an unknown name measures from the origin";
  EXPECT_EQ(h.GlobalFloat(4), 0.0f);
  EXPECT_FLOAT_EQ(h.GlobalFloat(8), 0.0f) << "door lies on Level's own spot";
  EXPECT_FLOAT_EQ(h.GlobalFloat(12), aim.x);
  EXPECT_EQ(h.Global(16), 1u) << "a sphere node is no box";
  EXPECT_EQ(h.Global(20), 0u) << "a character stands in BoxDoor";
  EXPECT_EQ(h.Global(24), 1u);
  // The Player keeps its own height (it falls meanwhile: the level has no floor body).
  EXPECT_EQ(player->GetTranslate().x, 13.0f);
  EXPECT_EQ(player->GetTranslate().z, 0.0f);
  const ni::NiMatrix3 facing = player->GetRotate();
  EXPECT_EQ(facing.GetColumn(0), (ni::NiPoint3{-1, 0, 0}));
  EXPECT_EQ(facing.GetColumn(2), (ni::NiPoint3{0, 0, -1}));
  EXPECT_EQ(h.GlobalPoint(28), player->velocity);
}

TEST(ObjectNativesTest, DeleteCleanShowAndLineQueries) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushFloat(1.0f);
  b.Wait();
  CallNative(b, 73, {S("Twin")});
  CallNative(b, 73, {S("Hero")});
  CallNative(b, 70, {S("DoorA")});
  CallNative(b, 218, {S("rooma")});
  CallNative(b, 330, {0.0f, 5.0f, 0.0f, 0.0f, -5.0f, 0.0f}, 0, 4);
  CallNative(b, 330, {0.0f, 5.0f, 0.0f, 0.0f, 4.0f, 0.0f}, 4, 4);
  b.End();
  testing::internal::CaptureStderr();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  h.AddObject("Twin", 0);
  game::GameObject* stageTwin = h.AddObject("Twin", 0, h.level().Stages[0].get());
  h.AddPlayer("Hero", {});
  ni::NiRoom* room = h.level().Rooms->rooms.at(0).Get();
  const std::size_t fixtures = room->fixtures.size();
  h.Tick(70);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ZsDeleteInstance on the Player"), std::string::npos);
  EXPECT_EQ(FindOwnedObjectByName("Twin", &h.level()), nullptr) << "the level's own object goes first";
  EXPECT_EQ(FindOwnedObjectByName("Twin", h.level().Stages[0].get()), stageTwin);
  EXPECT_NE(FindOwnedObjectByName("Hero", &h.level()), nullptr) << "the Player is never deleted";
  EXPECT_EQ(room->fixtures.size(), fixtures) << "room names are exact";
  ni::NiAVObject* door = game::FindObjectByName(h.level().SceneRoot.Get(), "DoorA");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->flags & 1, 1);
  EXPECT_EQ(h.Global(0), 0u) << "the floor blocks the line";
  EXPECT_EQ(h.Global(4), 1u);
  EXPECT_TRUE(h.natives().lineOfSight->clear);
  EXPECT_EQ(h.natives().lineOfSight->points[4], 4.0f) << "the last question is kept";
}

// Transform copies, showing a hidden node, a spawn at a target that lies just below the room's
// floor (found on the retry 0.1 higher, in the stage that holds the room), and the portal
// switches, which take the "-Reverse" twin along and ignore case.
TEST(ObjectNativesTest, CopiesShowSpawnAndPortals) {
  ScriptImageBuilder b;
  CallNative(b, 64, {S("Target"), S("Source")});
  CallNative(b, 69, {S("Turned"), S("Source")});
  CallNative(b, 71, {S("DoorA")});
  CallNative(b, 72, {S("made1"), S("Crate"), S("Spot")});
  CallNative(b, 315, {S("gate")});
  CallNative(b, 316, {S("OTHER")});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::GameObject* source = h.AddObject("Source", 0, nullptr, {3, 4, 5});
  ni::NiMatrix3 turn;
  ni::NiMatrix3::FromAxisAngle(turn, 1.5707964f, 0.0f, 1.0f, 0.0f);
  source->SetRotate(turn);
  source->Node->UpdateDownward(0.0f, true);
  game::GameObject* target = h.AddObject("Target", 0, nullptr, {9, 9, 9});
  game::GameObject* turned = h.AddObject("Turned", 0, nullptr, {7, 0, 7});
  h.AddObject("Spot", 0, nullptr, {2, 0, 2});
  ni::NiAVObject* door = game::FindObjectByName(h.level().SceneRoot.Get(), "DoorA");
  ASSERT_NE(door, nullptr);
  door->flags |= 1;

  // RoomA's floor wall: a point counts as inside from 0.05 above the floor.
  ni::NiRoom* room = h.level().Rooms->rooms.at(0).Get();
  ni::NiPointer<ni::NiWall> floor = new ni::NiWall();
  floor->worldPlane = ni::NiPlane{{0.0f, 1.0f, 0.0f}, 0.05f};
  room->walls.push_back(floor.Get());
  ASSERT_EQ(h.level().Rooms->FindRoom({2, 0, 2}), nullptr);
  ASSERT_EQ(h.level().Rooms->FindRoom({2, 0.1f, 2}), room);
  std::vector<ni::NiPointer<ni::NiPortal>> portals;
  for (const char* name : {"Gate", "GATE-reverse", "Other", "Gatehouse"}) {
    portals.push_back(new ni::NiPortal());
    portals.back()->name = name;
    portals.back()->flags = std::string_view(name) == "Other" ? 0 : ni::NiPortal::kEnabled;
    (portals.size() % 2 ? room->inPortals : room->outPortals).push_back(portals.back().Get());
  }
  h.Tick();

  EXPECT_EQ(At(target), (ni::NiPoint3{3, 4, 5}));
  EXPECT_EQ(target->GetRotate().GetColumn(0), turn.GetColumn(0));
  EXPECT_EQ(At(turned), (ni::NiPoint3{7, 0, 7})) << "the rotation alone";
  EXPECT_EQ(turned->GetRotate().GetColumn(2), turn.GetColumn(2));
  EXPECT_EQ(door->flags & 1, 0);

  game::GameObject* made = FindOwnedObjectByName("made1", h.level().FindStage("StageA"));
  ASSERT_NE(made, nullptr) << "owned by the stage that holds the room";
  EXPECT_FLOAT_EQ(made->GetTranslate().y, 0.1f);
  EXPECT_EQ(made->GetTranslate().x, 2.0f);

  const std::uint16_t enabled = ni::NiPortal::kEnabled;
  EXPECT_EQ(portals[0]->flags & enabled, 0);
  EXPECT_EQ(portals[1]->flags & enabled, 0);
  EXPECT_EQ(portals[2]->flags & enabled, enabled);
  EXPECT_EQ(portals[3]->flags & enabled, enabled) << "a longer name is another portal";
  room->walls.pop_back();
}

TEST(ObjectNativesTest, CleanRoomEmptiesTheRoomOfThatName) {
  ScriptImageBuilder b;
  CallNative(b, 218, {S("RoomA")});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  ni::NiRoom* room = h.level().Rooms->rooms.at(0).Get();
  ASSERT_FALSE(room->fixtures.empty());
  h.Tick();
  EXPECT_TRUE(room->fixtures.empty());
}

// A box volume on the stage's trigger node waits for the player; then an object moves.
TEST(ObjectNativesTest, EndToEndAScriptWaitsForThePlayerInABoxThenMovesAnObject) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 198, {S("PLAYER"), S("BoxDoor")}, 0, 4);
  auto loop = b.Here();
  auto inside = b.NewLabel();
  b.Push(Mode::kGlobals, 0);
  b.Native(0, 189);
  b.JumpIfNotZero(inside);
  b.PushFloat(0.0f);
  b.Wait();
  b.Jump(loop);
  b.Bind(inside);
  CallNative(b, 66, {S("Target"), 7.0f, 8.0f, 9.0f});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Player* player = h.AddPlayer("PLAYER", {0, 0, 0});
  game::GameObject* target = h.AddObject("Target", 0, nullptr, {1, 1, 1});
  h.Tick(5);
  EXPECT_EQ(At(target), (ni::NiPoint3{1, 1, 1}));
  ASSERT_EQ(h.triggers().Find("PLAYER")->kind, 5u);
  // The box (3 units high above the floor) tests the Player's eye point, its eye height
  // above the feet: standing on the floor inside it, an eye 4 up is above the box.
  player->SetTranslate({0.5f, 0.0f, 10.5f});
  h.Tick();
  EXPECT_EQ(At(target), (ni::NiPoint3{1, 1, 1}));
  const_cast<game::CharacterDef*>(player->characterDef)->fpsHeight = 2.0f;
  h.Tick();
  EXPECT_EQ(At(target), (ni::NiPoint3{7, 8, 9}));
}

// The object the level's trigger table binds to `name`; null when none.
game::GameObject* BoundObject(LevelScriptHarness& h, const char* name) {
  game::Trigger* entry = h.triggers().Find(name);
  return entry != nullptr ? static_cast<game::GameObject*>(entry->bound) : nullptr;
}

// A shot along the ray from `from` meets the body of `object` first, `at` along it.
::testing::AssertionResult ShotMeets(LevelScriptHarness& h, game::GameObject* object, const ni::NiPoint3& from,
                                     const ni::NiPoint3& along, float at) {
  float t = 100.0f;
  const phys::PhysObject* hit = h.level().PhysicRef->RayCast(nullptr, from, along, &t, false);
  if (hit == nullptr) return ::testing::AssertionFailure() << "the shot meets nothing";
  if (hit->owner != static_cast<phys::BodyOwner*>(object)) {
    return ::testing::AssertionFailure() << "the shot meets another body";
  }
  if (!(std::fabs(t - at) <= 1e-3f)) return ::testing::AssertionFailure() << "met at " << t << ", not " << at;
  return ::testing::AssertionSuccess();
}

// A script turns what it made or placed, as it moves it: the body a shot or a walker meets
// turns with what shows. A block's body is 2 across along its own x and 6 along its own z (half
// sizes): a quarter turn about y puts 6 across a shot along world x, where 2 were. The crate's
// body (a cube of half size 2) stands 1 above its origin: turned to face up, its model's up
// points along -z, and so does the way from its origin to its body's centre.
TEST(ObjectNativesTest, AScriptsTurnTurnsTheBodyOfWhatItTurns) {
  ScriptImageBuilder b;
  CallNative(b, 72, {S("block1"), S("ArmsBlock"), S("BoxDoor")});  // at (0, 0, 10)
  CallNative(b, 72, {S("block2"), S("ArmsBlock"), S("DoorBox")});  // at (0, 0, -20)
  CallNative(b, 63, {S("block1"), 0.0f, -5.0f, 30.0f});           // ZsLookAt along +z (it aims 5 up)
  CallNative(b, 69, {S("block2"), S("block1")});                  // ZsSetRotate: block1's turn
  CallNative(b, 63, {S("crate1"), 5.0f, 5.0f, 0.0f});             // the crate at (5, 0, 0) faces up
  b.End();
  fixtures::TestLevelOptions options;
  options.breakables = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick(2);
  struct Row {
    const char* what;
    const char* name;
    ni::NiPoint3 from;  // a shot's ray
    ni::NiPoint3 along;
    ni::NiPoint3 facing;  // the model's x axis after the turn
    float hitAt;
  };
  const Row rows[] = {
      {"a destructable turned by ZsLookAt", "block1", {-20, 3, 10}, {1, 0, 0}, {0, 0, 1}, 20.0f - 6.0f},
      {"a destructable turned by ZsSetRotate", "block2", {-20, 3, -20}, {1, 0, 0}, {0, 0, 1}, 20.0f - 6.0f},
      // Its box's offset, 1 up, turns to +z with its y axis.
      {"a static turned by ZsLookAt", "crate1", {5, 1, -12}, {0, 0, 1}, {0, 1, 0}, 12.0f + 1.0f - 2.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    game::GameObject* object = BoundObject(h, r.name);
    ASSERT_NE(object, nullptr);
    const ni::NiPoint3 off = object->GetRotate().GetColumn(0) - r.facing;
    EXPECT_NEAR(off.Dot(off), 0.0f, 1e-9f) << "the model turned";
    EXPECT_TRUE(ShotMeets(h, object, r.from, r.along, r.hitAt)) << "the body turned with it";
  }
}
// ZsLookAt turns its target as the camera turns to look at a point: the x axis toward the point
// 5 above the given one, the y axis as near the up vector as it goes (+y; +z when the point
// lies almost straight above), a rotation, no mirror image. The body the turn carries along
// turns with it: a static's box, 1 above its origin, stays above it (a mirror put it below).
TEST(ObjectNativesTest, AScriptsLookAtTurnsItsTargetWithoutMirroringIt) {
  ScriptImageBuilder b;
  CallNative(b, 72, {S("level"), S("Crate"), S("door")});         // a static at (10, 0, 0)
  CallNative(b, 63, {S("level"), 10.0f, -5.0f, 20.0f});           // along +z
  CallNative(b, 72, {S("upward"), S("Crate"), S("Bare")});        // a static at (-10, 0, 0)
  CallNative(b, 63, {S("upward"), -10.0f, 15.0f, 0.0f});          // straight up
  CallNative(b, 72, {S("aslant"), S("ArmsBlock"), S("DoorBox")});  // a destructable at (0, 0, -20)
  CallNative(b, 63, {S("aslant"), 10.0f, 0.0f, -10.0f});          // up and to the side
  b.End();
  fixtures::TestLevelOptions options;
  options.breakables = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick(2);
  struct Row {
    const char* name;
    ni::NiPoint3 point;  // given to ZsLookAt
    ni::NiPoint3 up;
    ni::NiPoint3 from, along;  // a ray onto its box, for a static
    float hitAt;
  };
  const Row rows[] = {
      {"level", {10, -5, 20}, {0, 1, 0}, {10, 20, 0}, {0, -1, 0}, 20.0f - 1.0f - 2.0f},
      {"upward", {-10, 15, 0}, {0, 0, 1}, {-10, 0.5f, 20}, {0, 0, -1}, 20.0f - 1.0f - 2.0f},
      {"aslant", {10, 0, -10}, {0, 1, 0}, {}, {}, 0.0f},
  };
  auto near = [](const ni::NiPoint3& a, const ni::NiPoint3& e) {
    const ni::NiPoint3 off = a - e;
    return off.Dot(off) < 1e-10f;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    game::GameObject* object = BoundObject(h, r.name);
    ASSERT_NE(object, nullptr);
    const ni::NiMatrix3 m = object->GetRotate();
    const ni::NiPoint3 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
    EXPECT_NEAR(c0.Dot(c0), 1.0f, 1e-5f);
    EXPECT_NEAR(c1.Dot(c1), 1.0f, 1e-5f);
    EXPECT_NEAR(c0.Dot(c1), 0.0f, 1e-5f);
    EXPECT_NEAR(c0.Dot(c2), 0.0f, 1e-5f);
    EXPECT_NEAR(c1.Dot(c2), 0.0f, 1e-5f);
    EXPECT_NEAR(c0.Dot(c1.Cross(c2)), 1.0f, 1e-5f) << "a rotation, not a mirror image";
    ni::NiPoint3 toward = r.point + ni::NiPoint3{0, 5, 0} - object->GetTranslate();
    toward = toward * (1.0f / std::sqrt(toward.Dot(toward)));
    EXPECT_TRUE(near(c0, toward)) << "its x axis faces the point 5 above the given one";
    ni::NiPoint3 up = r.up - toward * toward.Dot(r.up);
    up = up * (1.0f / std::sqrt(up.Dot(up)));
    EXPECT_TRUE(near(c1, up)) << "its y axis as near the up vector as it goes";
    const phys::CollisionBox* box = nullptr;
    if (auto* prop = dynamic_cast<game::Static*>(object)) box = prop->Box.get();
    if (auto* block = dynamic_cast<game::Destructable*>(object)) box = block->box.get();
    ASSERT_NE(box, nullptr);
    for (int column = 0; column < 3; ++column) {
      EXPECT_TRUE(near(box->rotation.GetColumn(column), m.GetColumn(column))) << "the body's axis " << column;
    }
    if (r.hitAt == 0.0f) continue;
    EXPECT_TRUE(ShotMeets(h, object, r.from, r.along, r.hitAt)) << "its box stands where its turn puts it";
  }
}

// Debris shows where its body lies: each drawn frame takes the node's place and turn from
// the body. A script's turn of debris it made turns the body, or the next frame would turn it
// back to where the body lay.
TEST(ObjectNativesTest, AScriptsTurnOfDebrisHolds) {
  ScriptImageBuilder b;
  CallNative(b, 72, {S("piece"), S("CratePart"), S("door")});  // at (10, 0, 0), its turn drawn at random
  CallNative(b, 63, {S("piece"), 10.0f, -5.0f, 30.0f});        // ZsLookAt along +z (it aims 5 up)
  b.End();
  fixtures::TestLevelOptions options;
  options.breakables = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::GameObject* piece = nullptr;
  for (const std::shared_ptr<game::Stage>& stage : h.level().Stages) {
    for (game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
      if (o->InstanceName.value_or("") == "piece") piece = o;
    }
  }
  ASSERT_NE(piece, nullptr);
  ASSERT_NEAR(piece->GetRotate().GetColumn(0).z, 1.0f, 1e-6f) << "turned";
  h.session().UpdateFrameObjects(game::TickLength);
  EXPECT_NEAR(piece->GetRotate().GetColumn(0).z, 1.0f, 1e-5f) << "still turned after a drawn frame";
  EXPECT_NEAR(piece->GetRotate().GetColumn(2).x, -1.0f, 1e-5f);
}

// A script moves and turns the trigger boxes it tests for characters, as it moves objects:
// the box it asks about afterwards is where it put it. The Player stands at the start, outside
// both boxes as the stage places them (each 20 high, so that his eye point is inside once
// across his place); "LongBox" is 2 across along its own x and 20 along its own z, beside him,
// and a quarter turn about y lays it across his place.
TEST(ObjectNativesTest, AScriptsMoveAndTurnOfATriggerBoxTakeEffect) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 317, {S("TallBox")}, 0, 4);
  CallNative(b, 317, {S("LongBox")}, 4, 4);
  CallNative(b, 66, {S("TallBox"), 0.0f, 0.0f, 0.0f});   // ZsSetTranslate onto the Player
  CallNative(b, 63, {S("LongBox"), 8.0f, -5.0f, 10.0f});  // ZsLookAt along +z (it aims 5 up)
  CallNative(b, 67, {S("TallBox")}, 8, 12);
  CallNative(b, 317, {S("TallBox")}, 20, 4);
  CallNative(b, 317, {S("LongBox")}, 24, 4);
  b.End();
  fixtures::TestLevelOptions options;
  options.triggerPlaces = {{"TallBox", 0.0f, 0.0f, 15.0f, 4.0f, 20.0f, 4.0f},
                           {"LongBox", 8.0f, 0.0f, 0.0f, 2.0f, 20.0f, 20.0f}};
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  ASSERT_EQ(h.Global(0), 1u) << "TallBox, where the stage placed it, is empty";
  ASSERT_EQ(h.Global(4), 1u) << "so is LongBox";
  EXPECT_EQ(h.GlobalPoint(8), (ni::NiPoint3{0.0f, 0.0f, 0.0f})) << "moved";
  EXPECT_EQ(h.Global(20), 0u) << "moved onto the Player";
  EXPECT_EQ(h.Global(24), 0u) << "turned across his place";
}

// A point or a delta from a script's words may be anything: the word 0xFFFFFFFF (a NaN), an
// infinity, or a delta that takes a far target past the float range. None of them is a
// place: the target stays where it was. A large finite point is still a place.
TEST(ObjectNativesTest, APointThatIsNotFiniteLeavesTheTargetWhereItWas) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::uint32_t index;
    ni::NiPoint3 at;
    std::vector<Arg> point;
    ni::NiPoint3 after;
  };
  const std::vector<Case> cases = {
      {"SetNaN", 66, {1, 2, 3}, {std::uint32_t{0xFFFFFFFFu}, 0.0f, 0.0f}, {1, 2, 3}},
      {"SetInf", 66, {1, 2, 3}, {0.0f, 0.0f, -inf}, {1, 2, 3}},
      {"SetFar", 66, {1, 2, 3}, {0.0f, 3e38f, 0.0f}, {0, 3e38f, 0}},
      {"MoveNaN", 68, {1, 2, 3}, {0.0f, std::uint32_t{0x7FFFFFFFu}, 0.0f}, {1, 2, 3}},
      {"MoveInf", 68, {1, 2, 3}, {inf, 0.0f, 0.0f}, {1, 2, 3}},
      {"MovePastTheRange", 68, {0, 3e38f, 0}, {0.0f, 3e38f, 0.0f}, {0, 3e38f, 0}},
      {"Move", 68, {1, 2, 3}, {1.0f, 1.0f, 1.0f}, {2, 3, 4}},
  };
  ScriptImageBuilder b;
  b.PushFloat(1.0f);
  b.Wait();  // the test adds the objects during the first tick
  for (const Case& c : cases) {
    std::vector<Arg> args = {S(c.name)};
    args.insert(args.end(), c.point.begin(), c.point.end());
    CallNative(b, c.index, args);
  }
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  std::vector<game::GameObject*> objects;
  for (const Case& c : cases) objects.push_back(h.AddObject(c.name, 0, nullptr, c.at));
  h.Tick(70);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(At(objects[i]), cases[i].after) << cases[i].name;
  }
}


// A character covers a script's move in one tick through its body's speed: a finite delta
// too large for that speed (3e38 in a sixtieth of a second) is no move it can make, and
// leaves the character where it was, as a smaller one beside it still moves it.
TEST(ObjectNativesTest, ACharacterMovedFartherThanAnySpeedCoversInATickStaysFinite) {
  ScriptImageBuilder b;
  b.PushFloat(1.0f);
  b.Wait();  // the test adds the Player during the first tick
  CallNative(b, 68, {S("Hero"), 0.0f, 3e38f, 0.0f});
  CallNative(b, 68, {S("Hero"), -3e38f, 0.0f, 0.0f});
  CallNative(b, 68, {S("Hero"), 0.0f, 0.0f, 0.5f});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::Player* player = h.AddPlayer("Hero", {0, 2, 0});
  h.Tick(62);
  const ni::NiPoint3 p = player->GetTranslate();
  EXPECT_TRUE(p.IsFinite()) << p.x << " " << p.y << " " << p.z;
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_GT(p.z, 0.0f) << "the small move still moves it";
}

}  // namespace
}  // namespace zov::script::test
