#include "world/LevelData.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiVKTObjects.h"
#include "world/DefScene.h"
#include "tests/fixtures/LdbBuilder.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using fixtures::NifWriter;
using test::LoadedNif;

std::uint32_t FileObject(NifWriter& writer, const std::string& name, const std::string& text) {
  NifWriter::AVObjectFields fields;
  fields.name = name;
  return writer.VKTFileObject(fields, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(LevelScansTest, MaterialsSelectSurfaceClassesAndPreloadFootsteps) {
  struct Case {
    std::vector<std::string> names;
    std::uint32_t ids[4];
    std::size_t loads;
  } cases[] = {
      {{"metal", "Sand"}, {1, 10, 0, 0}, 8},
      {{"Lava", "Nothing", "Sewage waste", "Gold"}, {4, 0, 5, 0}, 4},
      {{"Oil", "Mud", "Water", "Gravel", "Hard"}, {6, 9, 7, 8}, 16},
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Materials(c.names);
    LoadedNif nif(defs.Finish());
    LevelData level;
    level.Name = "Level9-9";
    test::RecordingServices services;
    EXPECT_TRUE(level.ReadLevelNode(nif.Top(0), services.services.loadSound));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(level.MaterialIds[i], c.ids[i]) << c.names[0] << " " << i;
    EXPECT_EQ(services.loaded.size(), c.loads);
    for (std::int32_t entry : level.DamageTypeIds) EXPECT_EQ(entry, -1);
  }
  DefsNifBuilder defs;
  defs.Materials({"metal"});
  LoadedNif nif(defs.Finish());
  LevelData level;
  test::RecordingServices services;
  level.ReadMaterials(static_cast<ni::NiObjectNET*>(nif.Top(0)), services.services.loadSound);
  EXPECT_EQ(services.loaded, (std::vector<std::string>{"sounds/footsteps/metal1.wav", "sounds/footsteps/metal2.wav",
                                                       "sounds/footsteps/metal3.wav", "sounds/footsteps/metal4.wav"}));
}

TEST(LevelScansTest, DamageTypesByLevel) {
  LevelData level;
  level.Name = "LEVEL2-6";
  level.ApplyDamageTypeTable();
  for (int i = 0; i < 13; ++i) EXPECT_EQ(level.DamageTypeIds[i], i == 2 ? 11 : -1) << i;
  level.Name = "level2-2";
  level.ApplyDamageTypeTable();
  const std::int32_t expected[13] = {8, 11, -1, 9, 74, -1, -1, 71, -1, -1, -1, -1, -1};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(level.DamageTypeIds[i], expected[i]) << i;
}

TEST(LevelScansTest, InstanceTableSizes) {
  struct Case {
    const char* name;
    bool used;
    std::uint32_t count;
  } cases[] = {
      {"Instances::ff", true, 256},     {"instances::0x10", true, 17},  {"Instances::zz", true, 7},
      {"Instances::", true, 7},         {"Instances::FFFFFFFF", true, 0x10000},
      {"Instances::123456789abcdef", true, 0x10000},  {"Instances:ff", false, 7}, {"Stage::A", false, 7},
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Definition(c.name, nullptr);
    LoadedNif nif(defs.Finish());
    LevelData level;
    level.InstanceCount = 7;
    level.InstanceFlags.assign(7, 1);
    EXPECT_EQ(level.ReadLevelNode(nif.Top(0), nullptr), c.used) << c.name;
    EXPECT_EQ(level.InstanceCount, c.count) << c.name;
    EXPECT_EQ(level.InstanceFlags.size(), c.count) << c.name;
  }
  LevelData level;
  EXPECT_FALSE(level.ReadLevelNode(nullptr, nullptr));
}

TEST(LevelScansTest, LevelSceneGivesRoomsTexturesAndCounts) {
  struct Case {
    std::string text;
    std::uint32_t quibbets;
    std::uint32_t collectables;
  } cases[] = {
      {"quibbets=12\r\ncollectables=40\r\n", 12, 40},  // the last "\r" is the second-to-last byte
      {"quibbets=12\r\ncollectables=40", 12, 0},     // the last line has no line end
      {"collectables=3\r\nquibbets=9\r", 0, 3},      // the last byte is dropped: the line has no end
      {"quibbets=99999999999\r\n", 0x7FFFFFFF, 0},
      {std::string("quibbets=5\0\r\n", 13), 0, 0},   // the text ends at its NUL
      {"x", 0, 0},
  };
  for (const Case& c : cases) {
    DefsNifBuilder scene;
    const std::uint32_t room = scene.writer.Room({}, {});
    const std::uint32_t loose = scene.Node("Loose", {});
    NifWriter::AVObjectFields groupFields;
    groupFields.name = "Rooms";
    scene.AddTopLevel(scene.writer.RoomGroup(groupFields, {room, loose}, {room}));
    scene.AddTopLevel(scene.writer.RoomGroup({}, {}, {}));
    scene.AddTopLevel(scene.Texture("wall.tga"));
    const std::uint32_t counts = FileObject(scene.writer, "inst_count.txt", c.text);
    scene.AddTopLevel(counts);
    LoadedNif nif(scene.Finish());
    ASSERT_TRUE(nif.ok);
    LevelData level;
    level.ScanLevelScene(nif.stream);
    EXPECT_EQ(level.QuibbetTotal, c.quibbets) << c.text;
    EXPECT_EQ(level.CollectableTotal, c.collectables) << c.text;
    ASSERT_TRUE(level.Rooms);
    EXPECT_EQ(level.Rooms->name, "Rooms");
    EXPECT_EQ(level.Rooms->GetParent(), level.SceneRoot.Get());
    EXPECT_EQ(level.Textures.size(), 1u);
    ni::NiAVObject* moved = FindObjectByName(level.SceneRoot.Get(), "Loose");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetParent(), level.SceneRoot.Get());  // moved out of the group
    auto* file = static_cast<ni::NiVKTFileObject*>(nif.stream.GetObjects().at(counts).Get());
    EXPECT_EQ(std::string(file->file.begin(), file->file.end()), c.text);  // read, never written
  }
}

TEST(LevelScansTest, SoundCacheLoadsEveryFileObject) {
  DefsNifBuilder scene;
  scene.AddTopLevel(FileObject(scene.writer, "one.wav", "RIFF"));
  scene.AddTopLevel(scene.Node("Skipped", {}));
  scene.AddTopLevel(FileObject(scene.writer, "two.wav", "RIFF"));
  LoadedNif nif(scene.Finish());
  LevelData level;
  std::vector<std::string> loaded;
  level.ScanSoundCache(nif.stream, [&loaded](ni::NiVKTFileObject& file) {
    loaded.push_back(file.name);
    return 0u;
  });
  level.ScanSoundCache(nif.stream, nullptr);
  EXPECT_EQ(loaded, (std::vector<std::string>{"one.wav", "two.wav"}));
}

// A dialogue scene: LipsyncDir, SoundDir and DatabaseDir, plus `extra` more nodes.
std::vector<std::uint8_t> DialogueScene(int extra) {
  DefsNifBuilder scene;
  scene.AddTopLevel(scene.Node("LipsyncDir", {FileObject(scene.writer, "line1.lip", "a"),
                                              FileObject(scene.writer, "line2.lip", "b"),
                                              FileObject(scene.writer, "line1.lip", "c")}));
  scene.AddTopLevel(scene.Node("SoundDir", {FileObject(scene.writer, "hello.wav", "RIFF"),
                                            FileObject(scene.writer, "silent.wav", "RIFF"),
                                            FileObject(scene.writer, "hello.wav", "RIFF")}));
  fixtures::LdbBuilder ldb;
  ldb.AddEntry("GREETING").AddLanguage("English", {u"Hello"});
  const std::vector<std::uint8_t> table = ldb.Build();
  NifWriter::AVObjectFields fields;
  fields.name = "dialogue_en.ldb";
  const std::uint32_t database = scene.writer.VKTFileObject(fields, table);
  fields.name = "broken.ldb";
  const std::uint32_t broken = scene.writer.VKTFileObject(fields, {1, 2, 3});
  scene.AddTopLevel(scene.Node("DatabaseDir", {database, broken}));
  for (int i = 0; i < extra; ++i) scene.AddTopLevel(scene.Node("More", {}));
  return scene.Finish();
}

TEST(LevelScansTest, DialogueSceneOfThreeObjects) {
  LoadedNif nif(DialogueScene(0));
  ASSERT_TRUE(nif.ok);
  LevelData level;
  app::TextDatabase text;
  unsigned next = 0;
  auto loader = [&next](ni::NiVKTFileObject& file) { return file.name == "silent.wav" ? 0u : ++next; };
  level.ScanDialogueScene(nif.stream, loader, &text);
  ASSERT_EQ(level.LipSyncFiles.size(), 3u);
  EXPECT_EQ(level.LipSyncFiles[0].first, "line1.lip");  // the later of two equal names first
  EXPECT_EQ(level.LipSyncFiles[0].second->file, std::vector<std::uint8_t>{'c'});
  EXPECT_EQ(level.SoundDirNames, (std::vector<std::string>{"hello.wav"}));
  EXPECT_EQ(level.SoundDirIds.at("hello.wav"), 2u);
  EXPECT_EQ(level.TextDatabaseNames, (std::vector<std::string>{"DIALOGUE_EN.LDB"}));
  EXPECT_NE(level.TextDatabases.at("DIALOGUE_EN.LDB"), nullptr);

  LoadedNif four(DialogueScene(1));
  LevelData other;
  other.ScanDialogueScene(four.stream, loader, &text);
  EXPECT_TRUE(other.LipSyncFiles.empty());
  EXPECT_TRUE(other.SoundDirNames.empty());
  EXPECT_TRUE(other.TextDatabaseNames.empty());
}

}  // namespace
}  // namespace zov::game
