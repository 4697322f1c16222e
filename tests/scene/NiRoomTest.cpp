#include "scene/NiRoom.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/NiBSPNode.h"
#include "scene/NiPortal.h"
#include "scene/NiRoomGroup.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/scene/LoadedScene.h"

namespace zov::ni {
namespace {

template <class T>
NiPointer<NiAVObject> Named(const char* name) {
  NiPointer<NiAVObject> object = NiNew<T>();
  object->name = name;
  return object;
}

std::string RoomSlots(const NiNode& node) {
  std::string out;
  for (const NiPointer<NiAVObject>& child : node.GetChildren()) out += child ? child->name : "-";
  return out;
}

// A wall whose inside is x < limit.
NiPointer<NiAVObject> WallBelowX(float limit) {
  NiPointer<NiWall> wall = NiNew<NiWall>();
  wall->worldPlane = {{-1.0f, 0.0f, 0.0f}, -limit};
  return wall;
}

TEST(NiRoomTest, RebuildPutsOutPortalsThenWallsThenFixturesThenWhatOthersHungInIt) {
  NiPointer<NiRoom> room = NiNew<NiRoom>();
  room->AttachChild(Named<NiNode>("x").Get());
  room->AttachChild(Named<NiNode>("y").Get());
  room->DetachChild(room->GetAt(0));  // an empty slot that the rebuild must not keep
  room->walls = {Named<NiWall>("W"), nullptr};
  room->inPortals = {Named<NiPortal>("I")};
  room->outPortals = {Named<NiPortal>("O"), Named<NiPortal>("P")};
  room->fixtures = {Named<NiNode>("F")};
  room->RebuildChildren();
  EXPECT_EQ(RoomSlots(*room), "OPWFy");
  EXPECT_EQ(room->GetChildCount(), 5u);
  EXPECT_EQ(room->walls[0]->GetParent(), room.Get());
  EXPECT_EQ(room->inPortals[0]->GetParent(), nullptr);
}

// An object's node hung in the room (as an object entering it is) stands there through every
// rebuild that adding and removing fixtures makes, until whoever hung it takes it away: it
// leaves for another room, its owner detaches it, or the room's own lists take it in.
TEST(NiRoomTest, WhatOthersHangInARoomStaysThroughItsRebuildsUntilTheyTakeItAway) {
  NiPointer<NiRoom> room = NiNew<NiRoom>();
  NiPointer<NiRoom> other = NiNew<NiRoom>();
  room->fixtures = {Named<NiNode>("F")};
  room->RebuildChildren();
  NiPointer<NiAVObject> pickup = Named<NiNode>("p");
  NiPointer<NiAVObject> mark = Named<NiNode>("m");
  NiPointer<NiAVObject> lamp = Named<NiNode>("l");
  for (NiAVObject* hung : {pickup.Get(), mark.Get(), lamp.Get()}) room->AttachChild(hung, true);
  NiPointer<NiAVObject> cord = Named<NiNode>("C");
  NiPointer<NiAVObject> vent = Named<NiNode>("V");
  room->AddObject(cord.Get());  // a stage's load, one rebuild per fixture
  room->AddObject(vent.Get());
  EXPECT_EQ(RoomSlots(*room), "FCVpml");
  room->RemoveObject(cord.Get());  // its unload
  EXPECT_EQ(RoomSlots(*room), "FVpml");
  EXPECT_EQ(cord->GetParent(), nullptr);

  other->AttachChild(pickup.Get(), true);  // moves to another room
  room->DetachChild(mark.Get());           // its owner lets go (a deleted object detaches its node)
  room->RemoveObject(vent.Get());
  EXPECT_EQ(RoomSlots(*room), "Fl");
  EXPECT_EQ(pickup->GetParent(), other.Get());
  EXPECT_EQ(mark->GetParent(), nullptr);

  // Hung, then taken in as a fixture: the room's own from then on, and a removal takes it out.
  room->AddObject(lamp.Get());
  EXPECT_EQ(RoomSlots(*room), "Fl");
  room->RemoveObject(lamp.Get());
  EXPECT_EQ(RoomSlots(*room), "F");
  EXPECT_EQ(lamp->GetParent(), nullptr);

  // A fixture removed while it hangs elsewhere is not brought back, nor is the other node
  // hung there taken.
  room->AddObject(cord.Get());
  other->AttachChild(cord.Get(), true);
  room->RemoveObject(cord.Get());
  EXPECT_EQ(RoomSlots(*room), "F");
  EXPECT_EQ(RoomSlots(*other), "pC");
}

// A room as its file gives it: its children are the file's (here a fixture "F", a mesh "M"
// that no list names, and "G", a second fixture). Until its first rebuild they are the room's
// own, so that rebuild (a script's clean taking a fixture out before any stage's load rebuilt
// the room) drops the fixture taken out and the unlisted mesh, and keeps what others hung in
// it since the load.
TEST(NiRoomTest, TheFilesChildrenAreTheRoomsOwnAtItsFirstRebuild) {
  fixtures::NifWriter writer;
  writer.Begin("NiRoom");
  fixtures::NifWriter::AVObjectFields fields;
  fields.name = "R";
  writer.AVObject(fields).NodePart({1, 2, 3}).Links({}).Links({}).Links({}).Links({1, 3});
  for (const char* name : {"F", "M", "G"}) {
    fields.name = name;
    writer.Node(fields, {});
  }
  Loaded file(writer);
  ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
  NiRoom* room = file.Get<NiRoom>(0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(RoomSlots(*room), "FMG");
  NiPointer<NiAVObject> hung = Named<NiNode>("p");
  room->AttachChild(hung.Get(), true);  // an object that came into the room
  NiAVObject* removed = file.Get<NiAVObject>(1);
  room->RemoveObject(removed);
  EXPECT_EQ(RoomSlots(*room), "Gp");
  EXPECT_EQ(removed->GetParent(), nullptr);
  EXPECT_EQ(file.Get<NiAVObject>(2)->GetParent(), nullptr);
}

TEST(NiRoomTest, AddAndRemoveFixtures) {
  NiPointer<NiRoom> room = NiNew<NiRoom>();
  NiPointer<NiAVObject> lamp = Named<NiNode>("L");
  NiPointer<NiAVObject> crate = Named<NiNode>("C");
  room->AddObject(lamp.Get());
  room->AddObject(crate.Get());
  EXPECT_EQ(RoomSlots(*room), "LC");

  // Adding a fixture again does not rebuild: a child added by hand stays.
  room->AttachChild(Named<NiNode>("h").Get());
  room->AddObject(lamp.Get());
  EXPECT_EQ(RoomSlots(*room), "LCh");
  EXPECT_EQ(room->fixtures.size(), 2u);

  room->RemoveObject(lamp.Get());  // the child added by hand stands in the room still
  EXPECT_EQ(RoomSlots(*room), "Ch");
  EXPECT_EQ(lamp->GetParent(), nullptr);
  room->AttachChild(Named<NiNode>("h").Get());
  room->RemoveObject(lamp.Get());  // not a fixture: nothing happens
  EXPECT_EQ(RoomSlots(*room), "Chh");
}

TEST(NiRoomTest, ContainsAndFindRoom) {
  NiPointer<NiRoom> small = NiNew<NiRoom>();
  small->walls = {WallBelowX(1.0f), Named<NiNode>("not a wall")};
  NiPointer<NiRoom> large = NiNew<NiRoom>();
  large->walls = {WallBelowX(10.0f)};
  NiPointer<NiRoom> open = NiNew<NiRoom>();

  EXPECT_TRUE(small->Contains({0.5f, 0.0f, 0.0f}));
  EXPECT_TRUE(small->Contains({1.0f, 0.0f, 0.0f}));  // on the plane is inside
  EXPECT_FALSE(small->Contains({2.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(open->Contains({1e6f, -1e6f, 0.0f}));

  NiPointer<NiRoomGroup> group = NiNew<NiRoomGroup>();
  group->rooms = {nullptr, small, large, open};
  EXPECT_EQ(group->FindRoom({0.0f, 0.0f, 0.0f}), small.Get());
  EXPECT_EQ(group->FindRoom({5.0f, 0.0f, 0.0f}), large.Get());
  EXPECT_EQ(group->FindRoom({50.0f, 0.0f, 0.0f}), open.Get());
  group->rooms = {small};
  EXPECT_EQ(group->FindRoom({50.0f, 0.0f, 0.0f}), nullptr);
}

}  // namespace
}  // namespace zov::ni
