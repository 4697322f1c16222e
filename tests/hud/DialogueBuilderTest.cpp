#include "hud/DialogueBuilder.h"

#include <gtest/gtest.h>

#include "hud/DialogueTracks.h"
#include "hud/LipSyncController.h"
#include "hud/LipSyncKeyFile.h"
#include "tests/fixtures/LipSyncFiles.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/hud/DialogueTestLevel.h"
#include "tests/hud/HeadScene.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"

namespace zov::game {
namespace {

using testing::DialogueTestLevel;

struct BuilderFixture : ::testing::Test {
  BuilderFixture() {
    table = level.AddTable("Speech.ldb", fixtures::LdbBuilder()
                                             .AddEntry("hello", "hello_lip", "hello_snd")
                                             .AddEntry("mute", "", "")
                                             .AddEntry("lost", "nowhere", "nothing"));
    fixtures::KeyFileContent content;
    content.keys = {{'A', 0.0f, 1.0f}, {'O', 1.25f, 1.0f}};
    content.shapes = {{'E', 1.0f, 1.0f, 0.25f, 0.25f, 0.5f}};
    level.AddLipSyncFile("HELLO_LIP.KEY", fixtures::WriteLipSyncKeyFile(content));
    level.level.SoundDirIds["hello_snd.wav"] = 7;
  }
  DialogueBuilder Builder() { return DialogueBuilder(&level.level, &level.text, table); }

  DialogueTestLevel level;
  app::TextTable* table = nullptr;
  LipSyncController controller;
};

TEST_F(BuilderFixture, TracksComeFromTheKeysNamesAndTheLevelsFiles) {
  DialogueBuilder builder = Builder();
  EXPECT_FALSE(builder.BeginGroup(0.0f));  // no dialogue yet
  ASSERT_TRUE(builder.Begin());
  EXPECT_FALSE(builder.AddSoundTrack("hello"));  // no group yet
  ASSERT_TRUE(builder.BeginGroup(0.5f));
  EXPECT_TRUE(builder.AddLipTrack(&controller, "hello"));
  EXPECT_TRUE(builder.AddSoundTrack("hello"));
  EXPECT_FALSE(builder.AddLipTrack(&controller, "mute"));   // no lip-sync name
  EXPECT_FALSE(builder.AddSoundTrack("mute"));              // no sound name
  EXPECT_FALSE(builder.AddLipTrack(&controller, "lost"));   // no such key file
  EXPECT_FALSE(builder.AddSoundTrack("lost"));              // not in the sound map
  EXPECT_FALSE(builder.AddSoundTrack("absent"));
  EXPECT_EQ(controller.Tracks().size(), 1u);  // the failed lip track unregistered
  ASSERT_TRUE(builder.EndGroup(-1.0f));
  ni::NiPointer<Dialogue> dialogue = builder.Finish();
  ASSERT_TRUE(dialogue);
  ASSERT_EQ(dialogue->groups.size(), 1u);
  // From 0.5 for the lip track's length, its last shape end (1.0 + 0.25 + 0.5), longer
  // than its keys and than the sound, which has no length function.
  EXPECT_FLOAT_EQ(dialogue->groups[0]->end, 2.25f);
  EXPECT_FLOAT_EQ(dialogue->length, 2.25f);
  EXPECT_EQ(dialogue->priority, 3);
  auto* sound = dynamic_cast<SoundTrack*>(dialogue->groups[0]->tracks[1].get());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->Sample(), 7u);
}

TEST_F(BuilderFixture, EndGroupLengthsAndOrder) {
  level.level.SoundLength = [](unsigned) { return 0.75; };
  DialogueBuilder builder = Builder();
  builder.Begin();
  struct Case {
    float start, length;
    bool kept;
  };
  const Case cases[] = {{0.0f, 0.0f, false}, {0.0f, -2.0f, false}, {1.0f, 2.0f, true},
                        {1.0f, -1.0f, true}, {0.25f, 0.5f, true}, {1.0f, 0.5f, true}};
  for (const Case& c : cases) {
    builder.BeginGroup(c.start);
    builder.AddSoundTrack("hello");
    EXPECT_EQ(builder.EndGroup(c.length), c.kept) << c.start << " " << c.length;
  }
  builder.BeginGroup(0.0f);
  EXPECT_FALSE(builder.EndGroup(1.0f));  // no tracks
  ni::NiPointer<Dialogue> dialogue = builder.Finish();
  ASSERT_TRUE(dialogue);
  // Sorted by start; equal starts keep the order they were ended in.
  std::vector<std::pair<float, float>> spans;
  for (const auto& g : dialogue->groups) spans.push_back({g->start, g->end});
  EXPECT_EQ(spans, (std::vector<std::pair<float, float>>{{0.25f, 0.75f}, {1.0f, 3.0f}, {1.0f, 1.75f}, {1.0f, 1.5f}}));
  EXPECT_FLOAT_EQ(dialogue->length, 3.0f);
}

TEST_F(BuilderFixture, ASoundWithoutLengthGivesAnEmptyDialogue) {
  DialogueBuilder builder = Builder();
  builder.Begin();
  builder.BeginGroup(0.0f);
  builder.AddSoundTrack("hello");
  EXPECT_TRUE(builder.EndGroup(-1.0f));  // kept with length 0
  EXPECT_FALSE(builder.Finish());        // but the dialogue has none
}

TEST_F(BuilderFixture, SoundTracksPlaySpeechAndOwnTheirFilesSample) {
  ni::NiPointer<ni::NiVKTFileObject> voice = new ni::NiVKTFileObject;
  voice->name = "voice.wav";
  voice->file = {1, 2, 3};
  {
    DialogueBuilder builder = Builder();
    builder.Begin();
    builder.BeginGroup(0.0f);
    ni::NiPointer<ni::NiVKTFileObject> empty = new ni::NiVKTFileObject;
    EXPECT_FALSE(builder.AddSoundTrackFromFile(empty.Get()));  // the sound refuses it
    ASSERT_TRUE(builder.AddSoundTrackFromFile(voice.Get()));
    builder.EndGroup(1.0f);
    ni::NiPointer<Dialogue> dialogue = builder.Finish();
    ASSERT_TRUE(dialogue);
    DialogueTrack& track = *dialogue->groups[0]->tracks[0];
    track.Start();
    track.Pause();
    track.Start();  // resumes the paused voice
    track.Start();  // playing: stopped and started anew
    track.Stop();
    track.Start();
  }
  EXPECT_EQ(level.sound.log, (std::vector<std::string>{"load file voice.wav", "speech 101", "pause 1", "resume 1",
                                                       "stop 1", "speech 101", "stop 2", "speech 101", "stop 3",
                                                       "unload 101"}));
}

TEST_F(BuilderFixture, AnUnfinishedDialogueGoesWithTheBuilder) {
  {
    DialogueBuilder builder = Builder();
    builder.Begin();
    builder.BeginGroup(0.0f);
    builder.AddLipTrack(&controller, "hello");
    EXPECT_EQ(controller.Tracks().size(), 1u);
  }
  EXPECT_TRUE(controller.Tracks().empty());
}

// The shared synthetic level, loaded with a dialogue scene of its own: the level's text
// table, key file and voice make a line that moves a face and speaks.
TEST(DialogueOnTheTestLevel, ALineOfTheLevelsDialogueSceneSpeaks) {
  fixtures::KeyFileContent keys;
  keys.keys = {{'A', 0.0f, 1.0f}, {'A', 0.5f, 1.0f}};
  fixtures::DialogueSceneContent scene;
  scene.lipSync = {{"line1.key", fixtures::WriteLipSyncKeyFile(keys)}};
  scene.sounds = {{"line1.wav", std::vector<std::uint8_t>(64, 0)}};
  scene.tables = {{"TestLv.ldb", fixtures::LdbBuilder()
                                     .AddEntry("TestLv")
                                     .AddEntry("LINE1", "line1", "line1")
                                     .AddLanguage("English", {u"Test Level", u"Hello"})
                                     .Build()}};
  fixtures::TestLevelOptions options;
  options.replaceFiles["Levels\\TestLv\\ingame_dlg_English.nif"] = fixtures::WriteDialogueScene(scene);
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  fixtures::RecordingGameSound sound;
  LevelLoadOptions load;
  load.readFile = files.MakeReader();
  load.sound = &sound;
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", load, loaded)) << loaded.error;
  LevelData& level = *loaded.GetLevelData();
  ASSERT_NE(level.Text, nullptr);
  auto table = level.TextDatabases.find("TESTLV.LDB");
  ASSERT_NE(table, level.TextDatabases.end());
  ASSERT_EQ(level.SoundDirIds.count("line1.wav"), 1u);

  testing::HeadScene head(testing::FaceWithMorphs({{"NA", {{2, 0, 4, 0}}}}));
  LipSyncController controller;
  ASSERT_TRUE(controller.LoadFace(head.file.Get(), head.head.Get()));
  DialogueBuilder builder(&level, level.Text, table->second);
  ASSERT_TRUE(builder.Begin());
  ASSERT_TRUE(builder.BeginGroup(0.0f));
  EXPECT_TRUE(builder.AddLipTrack(&controller, "LINE1"));
  EXPECT_TRUE(builder.AddSoundTrack("LINE1"));
  ASSERT_TRUE(builder.EndGroup(-1.0f));
  ni::NiPointer<Dialogue> dialogue = builder.Finish();
  ASSERT_TRUE(dialogue);
  DialogueDisplay display;
  ASSERT_TRUE(display.Play(dialogue.Get()));
  sound.log.clear();
  display.Update(1.0f / 60.0f);
  display.Update(1.0f / 60.0f);
  EXPECT_NEAR(head.Face().vertices[2].y, 4.0f, 1e-4f);  // 'A' at full weight
  ASSERT_FALSE(sound.log.empty());
  EXPECT_EQ(sound.log.front(), "speech " + std::to_string(level.SoundDirIds.at("line1.wav")));
}

}  // namespace
}  // namespace zov::game
