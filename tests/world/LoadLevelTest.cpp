#include "world/LoadLevel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LevelLoadTestKit.h"
#include "gamedata/GameSource.h"
#include "scene/NiRoomGroup.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "shell/PadSet.h"
#include "shell/Pad.h"
#include "tests/fixtures/TempDir.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "gamedata/TextDatabase.h"
#include "world/LevelAnimation.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::HostlessTestLevel;

// What a loaded TestLv holds, whichever way its files were read.
void ExpectTestLvLoaded(HostlessTestLevel& t) {
  LevelData& level = t.Level();
  ASSERT_TRUE(level.Rooms);
  EXPECT_NE(FindObjectByName(level.Rooms.Get(), "RoomA"), nullptr);
  EXPECT_EQ(level.QuibbetTotal, 2u);
  EXPECT_EQ(level.CollectableTotal, 3u);
  EXPECT_EQ(level.InstanceCount, 4u);
  ASSERT_EQ(level.Stages.size(), 1u);
  Stage& stage = *level.Stages.front();
  EXPECT_EQ(stage.Name, "StageA");
  EXPECT_TRUE(stage.Loaded);
  EXPECT_EQ(stage.RoomObjects.size(), 2u);  // the floor and the door
  EXPECT_TRUE(stage.Bsp);
  EXPECT_EQ(stage.LinkEnd, "");
  ASSERT_NE(stage.FindWaypoint("Start"), nullptr);
  EXPECT_EQ(stage.FindWaypoint("Start")->Position.x, 0.0f);
  ASSERT_EQ(stage.Instances.size(), 2u);
  // The crate (a static) comes with the load at its record; the coin waits for the script.
  EXPECT_EQ(test::StageObjects(level), (std::vector<std::string>{"static Crate crate1 5 0 0 2"}));
  EXPECT_EQ(level.InstanceFlags[1], 0x21u);
  EXPECT_EQ(level.InstanceFlags[2], 0u);
  EXPECT_EQ(stage.Instances[1].Name, "coin1");
  ASSERT_NE(level.Defs, nullptr);
  EXPECT_NE(level.Defs->Find("Crate"), nullptr);
  EXPECT_NE(t.loaded.animations.Find("DoorA"), nullptr);
  EXPECT_TRUE(t.loaded.animations.Find("DoorA")->Target);  // bound by the stage's sequence
  EXPECT_NE(level.Script, nullptr);
}

TEST(LoadLevelTest, HostlessLoadOfTestLvReadsTheStepsInOrderAndSetsUpItsStage) {
  HostlessTestLevel t;
  ASSERT_TRUE(t.Load()) << t.loaded.error;
  // The explosion's mesh comes with the effects step's explosion Def; Vek's archive after
  // the stage that places him.
  EXPECT_EQ(t.Opened(), (std::vector<std::string>{"Effects\\TestLv.nif", "Levels\\TestLv\\TestLv.nif",
                                                  "Sounds\\SoundLookup.nif", "Levels\\TestLv\\defs.nif",
                                                  "Levels\\TestLv\\ingame_dlg_English.nif",
                                                  "effects\\explosns\\Ground_Explosion.nif",
                                                  "Levels\\TestLv\\StageA.nif", "Chars\\vek.ucf"}));
  ExpectTestLvLoaded(t);
  LevelData& level = t.Level();
  EXPECT_EQ(level.Name, "TestLv");
  EXPECT_EQ(level.Sound, &t.sound);
  EXPECT_TRUE(level.CameraRef);
  EXPECT_TRUE(level.PhysicRef);
  EXPECT_TRUE(level.SceneCamera);
  EXPECT_EQ(level.TextDatabases.count("TESTLV.LDB"), 1u);  // the dialogue scene's table
  // Options with only a reader and a sound: English texts, the reading fileExists, the
  // level's own pads with pad 0 present and released, its own queue made current only
  // while loading.
  ASSERT_NE(t.loaded.ownText, nullptr);
  EXPECT_EQ(t.loaded.options.textDatabase->CurrentLanguage(), "English");
  EXPECT_TRUE(level.FileExists("Levels\\TestLv\\defs.nif"));
  EXPECT_FALSE(level.FileExists("Levels\\TestLv\\nothing.nif"));
  ASSERT_NE(level.Pads, nullptr);
  EXPECT_TRUE(level.Pads->pads[0]->present);
  EXPECT_FALSE(level.Pads->pads[1]->present);
  EXPECT_NE(t.loaded.ownService, nullptr);
  EXPECT_EQ(stream::CurrentService(), nullptr);
  EXPECT_EQ(level.IntermissionRef, &t.loaded.intermission);

  // The loading phase ends once the queue is idle and every stage has its rooms: the
  // loading screen fades and the title fader runs (shown: its image could be read).
  Session& session = t.TheSession();
  EXPECT_EQ(session.phase, Session::kLoading);
  EXPECT_EQ(session.loadStep, 11);
  session.UpdateLoading();
  EXPECT_EQ(session.phase, Session::kRunning);
  ASSERT_TRUE(session.LoadingScreenUp());
  EXPECT_TRUE(session.loadingScreen->FadeRunning());
  EXPECT_TRUE(session.fader.up);
  EXPECT_TRUE(session.fader.shown);
  EXPECT_EQ(session.fader.direction, 1.0f);
  EXPECT_EQ(session.fader.delay, 0.75f);
}

TEST(LoadLevelTest, TestLvLoadsThroughAGameSourceOverItsImage) {
  fixtures::TempDir dir;
  HostlessTestLevel t;
  ASSERT_TRUE(t.files.WriteImage(dir / "TestLv.iso"));
  platform::GameSource source;
  std::string error;
  ASSERT_TRUE(source.Open((dir / "TestLv.iso").string(), error)) << error;
  t.options.readFile = [&source](const std::string& path, std::vector<std::uint8_t>& bytes) {
    return source.ReadFile(path, bytes);
  };
  ASSERT_TRUE(t.Load()) << t.loaded.error;
  ExpectTestLvLoaded(t);
}

TEST(LoadLevelTest, LoadingStopsAtAMissingFileAfterTheEffectsStep) {
  struct Case {
    const char* dropped;
    bool loads;
    const char* error;
  };
  const Case cases[] = {
      {"Levels\\TestLv\\defs.nif", false, "TestLv: missing Levels\\TestLv\\defs.nif"},
      {"Levels\\TestLv\\ingame_dlg_English.nif", false, "TestLv: missing Levels\\TestLv\\ingame_dlg_English.nif"},
      // At or before the effects step nothing is reported; the level lacks the rest.
      {"Effects\\TestLv.nif", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    fixtures::TestLevelOptions options;
    options.dropFiles = {c.dropped};
    HostlessTestLevel t(options);
    EXPECT_EQ(t.Load(), c.loads);
    EXPECT_EQ(t.loaded.error, c.error);
  }
  // Without defs.nif no stage is asked for and no dialogue scene is read.
  fixtures::TestLevelOptions options;
  options.dropFiles = {"Levels\\TestLv\\defs.nif"};
  HostlessTestLevel t(options);
  EXPECT_FALSE(t.Load());
  EXPECT_TRUE(t.Level().Stages.empty());
  const std::vector<std::string> opened = t.Opened();
  EXPECT_NE(std::find(opened.begin(), opened.end(), "Levels\\TestLv\\defs.nif"), opened.end());
  EXPECT_EQ(std::find(opened.begin(), opened.end(), "Levels\\TestLv\\StageA.nif"), opened.end());
}

TEST(LoadLevelTest, GameFlowNeedsAHostAndAHostLoadReturnsBeforeAnyRead) {
  {
    HostlessTestLevel t;
    t.options.gameFlow = true;
    EXPECT_FALSE(t.Load());
    EXPECT_EQ(t.loaded.error, "TestLv: the game's flow needs the App (LevelLoadOptions::host)");
    ASSERT_NE(t.loaded.session, nullptr);
    EXPECT_EQ(t.TheSession().phase, Session::kLoading);
    EXPECT_TRUE(t.Level().SoundEvents);
    EXPECT_EQ(stream::CurrentService(), nullptr);
  }
  HostlessTestLevel t;
  std::vector<std::string> hostTrace;
  stream::Service service(t.files.MakeReader(&t.reads), &hostTrace);
  input::PadSet pads;
  Intermission intermission;
  LevelHost host{&pads, &intermission, &service, nullptr};
  t.options.host = &host;
  t.options.gameFlow = true;
  t.reads.clear();
  ASSERT_TRUE(t.Load());
  // Only the existence checks of Session::Start have read anything; the queue has opened
  // nothing yet.
  for (const std::string& line : hostTrace) EXPECT_EQ(line.rfind("OPEN", 0), std::string::npos) << line;
  EXPECT_EQ(t.Level().Pads, &pads);
  EXPECT_EQ(t.Level().IntermissionRef, &intermission);
  EXPECT_EQ(t.loaded.ownService, nullptr);
  EXPECT_EQ(service.GetQueueLength(), 1u);
}

TEST(LoadLevelTest, LoadAllStagesFollowsTheChainOfStages) {
  fixtures::TestLevelOptions options;
  options.chainedStages = {"StageB", "StageC"};
  HostlessTestLevel t(options);
  t.options.loadAllStages = true;
  ASSERT_TRUE(t.Load()) << t.loaded.error;
  LevelData& level = t.Level();
  ASSERT_EQ(level.Stages.size(), 3u);
  EXPECT_EQ(level.Stages[0]->LinkEnd, "StageB");
  EXPECT_EQ(level.Stages[1]->Name, "StageB");
  EXPECT_EQ(level.Stages[1]->LinkEnd, "StageC");
  EXPECT_EQ(level.Stages[2]->Name, "StageC");
  EXPECT_EQ(level.Stages[2]->LinkEnd, "");
  for (const auto& stage : level.Stages) EXPECT_TRUE(stage->Loaded) << stage->Name;

  // Without the option only the first stage loads.
  HostlessTestLevel single(options);
  ASSERT_TRUE(single.Load());
  EXPECT_EQ(single.Level().Stages.size(), 1u);
}

TEST(LoadLevelTest, RequestsRouteTheirStreamsByKind) {
  LoadedLevel loaded;
  struct NoClient : stream::Client {
    bool OnStreamStep(stream::Request&) override { return false; }
  } notAStage;
  stream::Service service(nullptr);
  Stage* stage = loaded.level->CreateStage("S");
  struct Case {
    stream::Client* client;
    const char* kind;
    bool toStage;
    std::size_t unclaimed;
  };
  const Case cases[] = {
      {stage, "Stage", true, 0},       {&notAStage, "Stage", false, 1}, {&notAStage, "CharacterDef", false, 1},
      {&notAStage, "FxView", false, 1}, {&notAStage, "Session", false, 2}, {&notAStage, "stage", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto request = service.Enqueue(c.client, c.kind, "x");
    loaded.OnRequestDone(*request, std::make_unique<ni::NiStream>());
    EXPECT_EQ(stage->HeldStream != nullptr, c.toStage);
    EXPECT_EQ(loaded.unclaimedStreams.size(), c.unclaimed);
    stage->HeldStream.reset();
  }
}

}  // namespace
}  // namespace zov::game
