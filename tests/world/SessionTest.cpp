#include "world/Session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LevelLoadTestKit.h"
#include "scene/NiNode.h"
#include "scene/StreamRequest.h"
#include "script/Program.h"
#include "tests/fixtures/NifWriter.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::HostlessTestLevel;

// A scene file whose one top-level object is a node of that name.
std::vector<std::uint8_t> OneNodeScene(const std::string& name) {
  fixtures::NifWriter w;
  fixtures::NifWriter::AVObjectFields fields;
  fields.name = name;
  return w.Finish({w.Node(fields, {})});
}

TEST(SessionTest, StartTakesALevelNameOrAProgressText) {
  struct Case {
    const char* text;
    const char* level;
    const char* pending;  // null: none
  };
  const Case cases[] = {
      {"Level=Level2-1\nLives=3\n", "Level2-1", "Lives=3\n"},
      {"level=x", "x", ""},
      {"TestLv", "TestLv", nullptr},
      {"Level", "Level", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LoadedLevel loaded;
    Session session(&loaded.options, &loaded, nullptr);
    session.Start(c.text);
    EXPECT_EQ(loaded.level->Name, c.level);
    EXPECT_EQ(session.phase, Session::kLoading);
    const ProgressTextSlot& slot = *loaded.level->ProgressText;
    if (c.pending == nullptr) {
      EXPECT_FALSE(slot.pending.has_value());
    } else {
      ASSERT_TRUE(slot.pending.has_value());
      EXPECT_EQ(*slot.pending, c.pending);
      EXPECT_EQ(slot.applied, slot.pending);
    }
  }
}

TEST(SessionTest, EffectsPathsAndTriangleQuerySelectors) {
  EXPECT_EQ(Session::EffectsPath("Level1-1", true), "Effects\\Level1-1.nif");
  EXPECT_EQ(Session::EffectsPath("Level1-1", false), "Effects\\Level1.nif");
  EXPECT_EQ(Session::EffectsPath("TestLv", false), "Effects\\TestLv.nif");
  EXPECT_EQ(Session::EffectsPath("Lv", false), "Effects\\Lv.nif");
  const std::pair<const char*, int> selectors[] = {{"LEVEL1-2", 1}, {"level3-3", 1}, {"Level1-1", 0},
                                                   {"level5-3", 0}, {"level4-1", -1}, {"TestLv", -1}};
  for (const auto& [level, value] : selectors) EXPECT_EQ(Session::TriangleQuerySelector(level), value) << level;
}

TEST(SessionTest, AFullLevelNameWithoutItsEffectsFileReadsTheShortOne) {
  fixtures::TestLevelOptions options;
  options.levelName = "Level1-1";
  HostlessTestLevel probe(options);
  options.dropFiles = {"Effects\\Level1-1.nif"};
  options.replaceFiles["Effects\\Level1.nif"] = *probe.files.Find("Effects\\Level1-1.nif");
  HostlessTestLevel t(options);
  ASSERT_TRUE(t.Load("Level1-1")) << t.loaded.error;
  ASSERT_FALSE(t.Opened().empty());
  EXPECT_EQ(t.Opened().front(), "Effects\\Level1.nif");
  EXPECT_FALSE(t.TheSession().hasLevelEffects);
}

TEST(SessionTest, TheFirstBackdropToArriveWins) {
  struct Case {
    bool staticFile;
    bool movingFile;
    const char* backdrop;  // null: none
    bool staticFlag;
  };
  const Case cases[] = {
      {true, true, "Session::m_spBackdrop", true},
      {false, true, "Session::m_spBackdrop", false},
      {true, false, "Session::m_spBackdrop", true},
      {false, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.staticFile << c.movingFile);
    fixtures::TestLevelOptions options;
    if (c.staticFile) options.replaceFiles["Levels\\TestLv\\backdrop_static.nif"] = OneNodeScene("SkyStatic");
    if (c.movingFile) options.replaceFiles["Levels\\TestLv\\backdrop.nif"] = OneNodeScene("SkyMoving");
    options.replaceFiles["Levels\\TestLv\\camerapathtest.nif"] = OneNodeScene("Path");
    HostlessTestLevel t(options);
    ASSERT_TRUE(t.Load()) << t.loaded.error;
    const std::vector<std::string> opened = t.Opened();
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "Levels\\TestLv\\backdrop_static.nif"), c.staticFile ? 1 : 0);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "Levels\\TestLv\\backdrop.nif"), c.movingFile ? 1 : 0);
    LevelData& level = t.Level();
    ASSERT_EQ(level.Backdrop != nullptr, c.backdrop != nullptr);
    if (c.backdrop != nullptr) {
      EXPECT_EQ(level.Backdrop->name, c.backdrop);
      EXPECT_EQ(level.Backdrop->GetParent(), level.SceneRoot.Get());
    }
    EXPECT_EQ(level.StaticBackdrop, c.staticFlag);
    ASSERT_TRUE(level.CameraPath);
    EXPECT_EQ(level.CameraPath->name, "Session::m_spCameraPath");
    EXPECT_EQ(level.CameraPath->GetParent(), nullptr);  // the path is not in the scene
  }
}

TEST(SessionTest, TheLevelScriptRunsOrSaysWhyNot) {
  {
    HostlessTestLevel t;
    ASSERT_TRUE(t.Load());
    ASSERT_NE(t.Level().Script, nullptr);
    EXPECT_TRUE(t.Level().Script->running);
  }
  fixtures::TestLevelOptions options;
  options.replaceFiles["scripts\\TestLv.Zul"] = {1, 2, 3, 4};
  HostlessTestLevel broken(options);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(broken.Load());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("SCRIPT IS NOT RUNNING!\n"), std::string::npos);
  ASSERT_NE(broken.Level().Script, nullptr);
  EXPECT_FALSE(broken.Level().Script->running);
}

TEST(SessionTest, LoadingWaitsForItsStagesButNotForOneWhoseFileIsMissing) {
  {
    HostlessTestLevel t;
    ASSERT_TRUE(t.Load());
    t.Level().CreateStage("Unrequested");  // never loads: the level waits
    t.TheSession().UpdateLoading();
    EXPECT_EQ(t.TheSession().phase, Session::kLoading);
    EXPECT_GT(t.TheSession().loadingTime, 0.0f);
  }
  fixtures::TestLevelOptions options;
  options.dropFiles = {"Levels\\TestLv\\StageA.nif"};
  HostlessTestLevel t(options);
  ASSERT_TRUE(t.Load()) << t.loaded.error;  // the Session's own steps all arrived
  Stage& stage = *t.Level().Stages.front();
  EXPECT_FALSE(stage.Loaded);
  ::testing::internal::CaptureStderr();
  t.TheSession().UpdateLoading();
  t.TheSession().UpdateLoading();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Stage: missing Levels\\TestLv\\StageA.nif\n");
  EXPECT_EQ(t.TheSession().phase, Session::kRunning);
  EXPECT_TRUE(stage.Missing);
  EXPECT_EQ(stage.PendingRequest, nullptr);
}

TEST(SessionTest, ASecondStartReplacesTheLoadingScreen) {
  LoadedLevel loaded;
  Session session(&loaded.options, &loaded, nullptr);
  session.Start("TestLv");
  ASSERT_TRUE(session.LoadingScreenUp());
  session.loadingScreen->frame = 99;  // marks the first screen
  session.Start("TestLv");
  ASSERT_TRUE(session.LoadingScreenUp());
  EXPECT_EQ(session.loadingScreen->frame, 0);
}

}  // namespace
}  // namespace zov::game
