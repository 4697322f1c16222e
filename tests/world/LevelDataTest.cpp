/*
 * Builds levels by hand, without loading any files, and checks what LevelData sets up, finds and
 * takes down. Teardown gets the closest look: test doubles append to a shared log or list, and the
 * order of the entries is what is asserted. Characters and objects are made with plain new and
 * handed to the level, which destroys them, while the Def library, the sound fake and the host's
 * progress slot belong to the test and outlive the level.
 */
#include "world/LevelData.h"

#include <gtest/gtest.h>

#include "WorldTestKit.h"
#include "world/DialoguePresenter.h"
#include "scene/NiBSPNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiVKTObjects.h"
#include "world/DefLibrary.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::Log;
using test::TestDef;
using test::TestObject;

// Only Reset writes to the log, since that is the call whose place in the teardown matters; the
// rest just satisfy the interface.
class RecordingDialogue : public DialoguePresenter {
 public:
  explicit RecordingDialogue(Log* log) : log(log) {}
  bool Play(Dialogue*) override { return false; }
  void Update(float) override {}
  void Stop() override {}
  void CreateSubtitles(const FileReader&, ni::NiRenderer*) override {}
  void DrawSubtitles() override {}
  void Reset() override { log->push_back("dialogue reset"); }
  Log* log;
};

TEST(LevelDataTest, ConstructionBuildsTheSceneRoots) {
  LevelData level;
  EXPECT_EQ(level.SceneRoot->name, "Session::m_spScene");
  EXPECT_EQ(level.DynamicNode->name, "Session:m_spDynamicNode");
  EXPECT_EQ(level.DynamicNode->GetParent(), level.SceneRoot.Get());
  auto* zbuffer = dynamic_cast<ni::NiZBufferProperty*>(level.SceneRoot->properties.at(0).Get());
  ASSERT_NE(zbuffer, nullptr);
  EXPECT_EQ(zbuffer->flags, 3);
  EXPECT_EQ(zbuffer->testFunction, 3u);
  EXPECT_EQ(level.Lives, 5);
  EXPECT_EQ(level.MaterialDamage, 10.0f);
  // Until a host supplies its own slot, the level points at the one inside itself.
  EXPECT_EQ(level.ProgressText, &level.OwnProgressText);
  EXPECT_TRUE(level.IsKind(1));
  EXPECT_TRUE(level.IsKind(0));
  EXPECT_FALSE(level.IsKind(2));
}

TEST(LevelDataTest, DestructionRunsInItsFixedOrder) {
  Log log;
  // The library and the slot are declared outside the inner block because the level reaches into
  // both while it is being destroyed, and they are examined afterwards.
  DefLibrary library;
  ProgressTextSlot host;
  host.pending = "old";
  host.applied = "Lives=3\n";
  host.replay = true;
  {
    auto level = std::make_unique<LevelData>();
    level->Defs = &library;
    level->ProgressText = &host;
    level->DialogueRef = std::make_shared<RecordingDialogue>(&log);
    Def* crateDef = library.Add(std::make_unique<TestDef>("crate", 0x1000, &log));
    auto* npcDef = static_cast<CharacterDef*>(library.Add(std::make_unique<test::TestCharacterDef>("npc", &log)));
    Def* cached = library.Add(std::make_unique<TestDef>("respawn", 0, &log));
    // A cached Def sits in the library's list as well as in the cache, and its single log line
    // shows that it is destroyed once.
    library.Cached[2] = cached;
    new test::LoggedCharacter(level.get(), npcDef, "grunt", &log);
    Stage* stage = level->CreateStage("StageA");
    (new TestObject(level.get(), crateDef, "in stage", &log))->SetOwner(stage);
    (new TestObject(level.get(), crateDef, "own", &log))->SetOwner(level.get());
    // Drops whatever was logged while building, so that the log holds the teardown alone.
    log.clear();
    level.reset();
  }
  // Objects go before the Defs they were made from. The cached Def goes early, and the others
  // follow at the end in reverse order of adding, "npc" before "crate". Dialogue is reset at both
  // ends of the teardown.
  EXPECT_EQ(log, (Log{"dialogue reset", "def respawn", "character grunt", "object in stage", "object own", "def npc",
                      "def crate", "dialogue reset"}));
  EXPECT_TRUE(library.Defs.empty());
  // The replayed level starts again from the text it began with.
  EXPECT_EQ(host.pending, "Lives=3\n");
  EXPECT_FALSE(host.applied.has_value());
  EXPECT_FALSE(host.replay);
}

TEST(LevelDataTest, SoundDirSoundsUnloadByHashBucketNewestFirst) {
  test::FakeSound sound;
  {
    LevelData level;
    level.Sound = &sound;
    // Buckets: vo1 13, zz 4, a.wav 27, Q 7, ab.wav 4 (with zz), b.wav 24.
    const char* names[] = {"vo1", "zz", "a.wav", "Q", "ab.wav", "b.wav"};
    // The counter is raised before use, so the names get the ids 11 to 16 in order.
    std::uint32_t id = 10;
    for (const char* name : names) {
      level.SoundDirNames.push_back(name);
      level.SoundDirIds[name] = ++id;
    }
  }
  // Buckets are walked upwards: 4 gives ab.wav (15) and then the older zz (12), 7 gives Q (14), 13
  // gives vo1 (11), 24 gives b.wav (16) and 27 gives a.wav (13).
  EXPECT_EQ(sound.unloaded, (std::vector<std::uint32_t>{15, 12, 14, 11, 16, 13}));
}

TEST(LevelDataTest, Stages) {
  LevelData level;
  Stage* unnamed = level.CreateStage("");
  Stage* a = level.CreateStage("Room_A");
  // A new stage becomes current only when there is none, so the second one does not take over.
  EXPECT_EQ(level.CurrentStage, unnamed);
  // An empty name finds nothing, even though a stage with an empty name exists.
  EXPECT_EQ(level.FindStage(""), nullptr);
  EXPECT_EQ(level.FindStage("room_a"), a);
  EXPECT_TRUE(level.HasStage(a));
  EXPECT_EQ(a->Node->name, "Stage::m_spNode(Room_A)");
  EXPECT_EQ(a->Node->GetParent(), level.SceneRoot.Get());

  level.RemoveStage(unnamed);
  // Removing the current stage does not promote the remaining one; the place stays empty until the
  // next CreateStage fills it.
  EXPECT_EQ(level.CurrentStage, nullptr);
  // The pointer is to a stage already removed, so HasStage may compare it but must not read
  // through it.
  EXPECT_FALSE(level.HasStage(unnamed));
  LevelData other;
  // Both levels have a "Room_A", so removal has to go by identity and not by name.
  level.RemoveStage(other.CreateStage("Room_A"));  // not a stage of this level: ignored
  ASSERT_EQ(level.Stages.size(), 1u);
  Stage* b = level.CreateStage("Room_B");
  EXPECT_EQ(level.CurrentStage, b);
  EXPECT_EQ(level.Stages[0].get(), a);
}

TEST(LevelDataTest, RespawnPointsCountForTheStageHoldingTheirRoom) {
  LevelData level;
  Stage* west = level.CreateStage("West");
  Stage* east = level.CreateStage("East");
  auto triggers = std::make_shared<test::FakeTriggerManager>();
  level.TriggerManagerRef = triggers;
  auto point = std::make_unique<Trigger>();
  // Bound to its waypoint, as the trigger manager binds a respawn point.
  Waypoint spot{{5.0f, -1.0f, 0.0f}, 0.0f, "Respawn"};
  point->bound = &spot;
  triggers->positions[point.get()] = {5.0f, -1.0f, 0.0f};
  // The leading null entry has to be skipped, not followed.
  level.RespawnPoints = {nullptr, point.get()};
  // Moving the unique_ptr hands over ownership without moving the trigger, so the raw pointers
  // stored above stay valid.
  triggers->entries.push_back(std::move(point));
  EXPECT_FALSE(level.StageHasRespawnPoint(east));  // no rooms at all

  ni::NiPointer<ni::NiRoomGroup> group = ni::NiNew<ni::NiRoomGroup>();
  ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
  // Its floor is y = 0: the point 1 unit below is found 2 units higher.
  ni::NiPointer<ni::NiWall> floor = ni::NiNew<ni::NiWall>();
  // The plane faces up through the origin. At y = -1 the point is behind it, and raised by 2 to y
  // = 1 it is in front and so inside the room.
  floor->worldPlane = ni::NiPlane{{0.0f, 1.0f, 0.0f}, 0.0f};
  room->walls.emplace_back(floor.Get());
  group->rooms.push_back(room);
  level.Rooms = group;
  // The link from point to stage runs through the room: the point is located in a room, and the
  // stage listing that room gets the answer true.
  east->FilledRooms.push_back(room);
  EXPECT_TRUE(level.StageHasRespawnPoint(east));
  EXPECT_FALSE(level.StageHasRespawnPoint(west));
  EXPECT_FALSE(level.StageHasRespawnPoint(nullptr));
}

TEST(LevelDataTest, LookupsByName) {
  LevelData level;
  ni::NiPointer<ni::NiSourceTexture> texture = ni::NiNew<ni::NiSourceTexture>();
  texture->name = "Scorch.TGA";
  ni::NiPointer<ni::NiSourceTexture> unnamed = ni::NiNew<ni::NiSourceTexture>();
  // A null and a nameless texture come first: the search must step over the one, and an empty name
  // must not match the other.
  level.Textures = {nullptr, unnamed, texture};
  EXPECT_EQ(level.FindTexture("scorch.tga"), texture.Get());
  EXPECT_EQ(level.FindTexture(""), nullptr);

  auto net = std::make_shared<AiNet>();
  net->Name = "Patrol";
  level.AiNets.push_back(net);
  EXPECT_EQ(level.FindAiNet("PATROL"), net.get());
  EXPECT_EQ(level.FindAiNet(nullptr), nullptr);

  Log log;
  test::TestCharacterDef def("npc", nullptr);
  auto* character = new test::LoggedCharacter(&level, &def, "c", &log);
  ni::NiPointer<ni::NiNode> arm = ni::NiNew<ni::NiNode>();
  character->Node->AttachChild(arm.Get());
  // The arm is only a child of the character's node, so the lookup has to climb through the
  // parents. The scene root lies above the objects and gives null.
  EXPECT_EQ(level.FindObjectByNode(arm.Get()), character);
  EXPECT_EQ(level.FindObjectByNode(level.SceneRoot.Get()), nullptr);
  EXPECT_EQ(level.FindObjectByNode(nullptr), nullptr);
}

}  // namespace
}  // namespace zov::game
