#include "app/IngameContext.h"

#include <gtest/gtest.h>

#include <map>

#include "app/BreakdownScreen.h"
#include "app/ErrorOverlay.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/SaveBlock.h"
#include "app/SaveStorage.h"
#include "base/GameGlobals.h"
#include "hud/Font.h"
#include "scene/NiSourceTexture.h"
#include "script/natives/NativeContext.h"
#include "shell/GamepadState.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/AppTestHost.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The real in-game context and error overlay among the App's fakes; with realMenus, the
// real memory-card manager and breakdown screen too.
class IngameFlow : public testing::FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  IngameContext* CreateIngameContext(App* app) override { return real = new IngameContext(app); }
  ErrorOverlayBase* CreateErrorOverlay(App* app) override { return new ErrorOverlay(*app); }
  MemcardManagerBase* CreateMemcardManager(App* app) override {
    return realMenus ? new MemcardManager(*app) : FakeFlow::CreateMemcardManager(app);
  }
  BreakdownScreen* CreateBreakdownScreen(App* app) override {
    return realMenus ? new BreakdownScreen(app) : FakeFlow::CreateBreakdownScreen(app);
  }
  IngameContext* real = nullptr;
  bool realMenus = false;
};

// An App that starts in "TestLv" of the synthetic game copy, with the menu files beside it
// and a scripted pad 0 that a test can unplug.
class IngameContextTest : public ::testing::Test {
 protected:
  IngameContextTest() : level(fixtures::WriteTestLevel()), menus(fixtures::MenuFiles()), flow(&log), sound(&log) {
    levelReader = level.MakeReader();
    AppServices services;
    services.sound = &sound;
    services.readFile = [this](const std::string& name, Bytes& out) {
      auto it = menus.find(name);
      if (it == menus.end()) return levelReader(name, out);
      out = it->second;
      return true;
    };
    services.getPadState = [this](unsigned index) { return index == 0 && plugged ? &pad : nullptr; };
    Font::Registry().clear();
    Font::LoadDefault(services.readFile);
    app = std::make_unique<App>(std::move(services));
    app->flow = &flow;
  }
  ~IngameContextTest() override {
    app.reset();
    Font::Registry().clear();
  }

  // Starts the App in `name` and runs frames until the level plays.
  bool Start(const char* name = "TestLv") {
    if (!app->Init(name)) return false;
    for (int i = 0; i < 600; ++i) {
      if (Playing()) return true;
      Tick();
    }
    return false;
  }
  bool Playing() {
    Session* session = Ingame().loadedLevel != nullptr ? Ingame().loadedLevel->GetSession() : nullptr;
    return session != nullptr && session->IsPlayable();
  }
  IngameContext& Ingame() { return *flow.real; }
  bool Paused() const { return app->pauseMenu != nullptr && app->pauseMenu->open; }
  void Tick() {
    clock += static_cast<double>(app->ticksPerSecond) / 60.0;
    app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    ++app->frameIndex;
    app->Frame();
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // One tick with `buttons` held (or the analog button `analog` full down), then `idle`
  // ticks with none.
  void Press(std::uint16_t buttons, int idle, int analog = -1) {
    pad.buttons = buttons;
    if (analog >= 0) pad.analog[analog] = 255;
    Tick();
    pad = input::GamepadState{};
    Run(idle);
  }

  fixtures::TestLevelFiles level;
  fixtures::TestLevelFiles::Reader levelReader;
  std::map<std::string, Bytes> menus;
  testing::Log log;
  IngameFlow flow;
  testing::FakeSound sound;
  input::GamepadState pad{};
  bool plugged = true;
  double clock = 0.0;
  std::unique_ptr<App> app;
};

TEST_F(IngameContextTest, StartHeldSinceBeforeTheLevelMustBeReleasedToPause) {
  pad.buttons = input::kPadStart;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->cheatInput.enabled);
  // tick: start held | released | pressed again
  Run(5);
  EXPECT_FALSE(Paused());
  pad.buttons = 0;
  Tick();
  EXPECT_FALSE(Paused());
  pad.buttons = input::kPadStart;
  Tick();
  EXPECT_TRUE(Paused());
  Tick();
  EXPECT_FALSE(app->cheatInput.enabled);  // the menu draws over the level
}

TEST_F(IngameContextTest, StartHeldSinceAnIntermissionMustBeReleasedToPause) {
  ASSERT_TRUE(Start());
  Intermission& intermission = app->intermission;
  intermission.running = true;  // a cutscene the player may end at once
  intermission.movie = false;
  intermission.forceDone = true;
  struct Row {
    std::uint16_t buttons;
    bool running, paused;
  };
  const Row rows[] = {
      {input::kPadStart, true, false},   // held as it began: no skip
      {input::kPadStart, true, false},
      {0, true, false},                  // released
      {input::kPadStart, false, false},  // pressed: skipped
      {input::kPadStart, false, false},  // held on into play
      {input::kPadStart, false, false},
      {0, false, false},                 // released
      {input::kPadStart, false, true},   // pressed: the pause menu
  };
  int tick = 0;
  for (const Row& row : rows) {
    pad.buttons = row.buttons;
    Tick();
    EXPECT_EQ(intermission.running, row.running) << "tick " << tick;
    EXPECT_EQ(Paused(), row.paused) << "tick " << tick;
    ++tick;
  }
}

TEST_F(IngameContextTest, TheBreakdownScreenTakesTheTicksUntilItCloses) {
  flow.realMenus = true;
  ASSERT_TRUE(Start());
  Session* session = Ingame().loadedLevel->GetSession();
  Ingame().loadedLevel->GetLevelData()->LevelFinishedCallback("Level2-1", 75);
  ASSERT_NE(app->breakdownScreen, nullptr);
  ASSERT_TRUE(app->breakdownScreen->visible);
  EXPECT_STREQ(app->pendingLevel, "Level2-1");
  const float levelSeconds = session->levelSeconds;
  Ingame().idleSeconds = 1800.0f - 0.05f;  // the level would pause on idle within 3 ticks
  Run(10);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(Ingame().idleSeconds, 0.0f);
  EXPECT_EQ(session->levelSeconds, levelSeconds);  // the level stands still
  EXPECT_EQ(Ingame().loadedLevel->GetSession(), session);  // and is not replaced yet

  // Quit: three steps right to the last choice, accept, yes.
  for (int i = 0; i < 3; ++i) Press(input::kPadDpadRight, 16);
  EXPECT_EQ(app->breakdownScreen->choice, BreakdownScreen::kQuit);
  Press(0, 1, input::kPadA);
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_NE(manager, nullptr);
  for (int i = 0; i < 200 && !manager->dialog.IsIdle(); ++i) Tick();
  Press(input::kPadDpadLeft, 2);
  Press(0, 0, input::kPadA);
  for (int i = 0; i < 200 && app->current == flow.real; ++i) Tick();
  EXPECT_FALSE(app->breakdownScreen->visible);
  EXPECT_EQ(app->current, flow.frontend);
  EXPECT_EQ(Ingame().loadedLevel, nullptr);
}

// The pause menu's load shuts the menu as its fold begins and waits for the fold to end
// before it hands the level over: the fold must still run, and the saved level then loads
// with the save's lives. Done twice, to see the menu serve again after it.
TEST_F(IngameContextTest, ThePauseMenusLoadEndsItsFoldAndLoadsTheSave) {
  flow.realMenus = true;
  ASSERT_TRUE(Start());
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_NE(manager, nullptr);
  SaveStorage& storage = manager->Storage();
  const std::string text = "Level=TestLv\nLives=2\n";
  std::vector<std::uint8_t> block;
  ASSERT_TRUE(BuildSaveBlock(storage, Bytes(text.begin(), text.end()), block));
  std::string root;
  ASSERT_EQ(storage.CreateSaveGame(L"Kept", OpenAlways, root), SaveErrorNone);
  const std::uint32_t file = storage.CreateFile(root + "Zentrova.dat", CreateAlways);
  ASSERT_TRUE(storage.WriteFile(file, block.data(), static_cast<std::uint32_t>(block.size()), 7));
  ASSERT_TRUE(storage.CloseHandle(file));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Ingame().loadedLevel->GetLevelData()->Lives = 4;  // what the save's 2 must replace
    Run(5);
    Press(input::kPadStart, 40);
    ASSERT_TRUE(Paused());
    Press(input::kPadDpadDown, 12);
    Press(input::kPadDpadDown, 12);
    ASSERT_EQ(app->pauseMenu->list->selection, PauseMenuList::kLoad);
    Press(0, 60, input::kPadA);
    Press(0, 60, input::kPadA);  // the save
    ASSERT_TRUE(manager->dialog.IsIdle());
    Press(input::kPadDpadLeft, 2);
    Press(0, 0, input::kPadA);  // "yes"
    for (int i = 0; i < 600 && (manager->active || !Playing()); ++i) Tick();
    EXPECT_FALSE(manager->active);
    EXPECT_FALSE(Paused());
    EXPECT_FALSE(app->pauseMenu->list->closing);
    ASSERT_TRUE(Playing());
    EXPECT_EQ(Ingame().loadedLevel->GetLevelData()->Lives, 2);
  }
}

TEST_F(IngameContextTest, ASaveNamingNoLevelLeavesForTheFrontEnd) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_EQ(app->current, flow.intro);
  // What loading such a save from the title menus asks for.
  app->SetPendingLevel("");
  app->RequestContext("Ingame");
  flow.intro->running = false;
  ::testing::internal::CaptureStderr();
  Run(3);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(app->current, flow.frontend);
  const std::string report = "level: no level named";
  ASSERT_NE(err.find(report), std::string::npos) << err;
  EXPECT_EQ(err.find(report), err.rfind(report)) << err;  // once
}

TEST_F(IngameContextTest, HalfAnHourWithoutInputPauses) {
  ASSERT_TRUE(Start());
  Ingame().idleSeconds = 1800.0f - 0.5f;  // just short of the idle pause
  Run(20);
  EXPECT_FALSE(Paused());
  pad.buttons = input::kPadDpadUp;  // any input restarts the count
  Tick();
  pad.buttons = 0;
  EXPECT_LT(Ingame().idleSeconds, 1.0f);
  Ingame().idleSeconds = 1800.0f - 0.5f;  // just short of the idle pause
  Run(40);
  EXPECT_TRUE(Paused());
  EXPECT_EQ(Ingame().idleSeconds, 0.0f);
}

// The level's script forbids the pause for its first two seconds (ZsDisablePausing), then
// allows it (ZsEnablePausing); with `forEver`, it never allows it again.
fixtures::TestLevelFiles LevelForbiddingThePause(bool forEver) {
  fixtures::ScriptImageBuilder b;
  b.Native(0, 169);  // ZsDisablePausing
  b.PushFloat(forEver ? 100000.0f : 2.0f);
  b.Wait();
  b.Native(0, 168);  // ZsEnablePausing
  b.End();
  fixtures::TestLevelOptions options;
  options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
  return fixtures::WriteTestLevel(options);
}

TEST_F(IngameContextTest, StartPausesOnlyWhileTheLevelsScriptAllowsIt) {
  level = LevelForbiddingThePause(false);
  levelReader = level.MakeReader();
  ASSERT_TRUE(Start());
  LevelData* data = Ingame().loadedLevel->GetLevelData();
  for (int i = 0; i < 10 && data->PausingEnabled; ++i) Tick();
  ASSERT_FALSE(data->PausingEnabled) << "the script forbids the pause";
  // Presses while forbidden: nothing opens.
  for (int i = 0; i < 30; ++i) {
    pad.buttons = i % 2 == 0 ? input::kPadStart : 0;
    Tick();
    ASSERT_FALSE(Paused()) << "tick " << i;
  }
  // Start held over the end of the stretch: it must be let go first.
  pad.buttons = input::kPadStart;
  int held = 0;
  for (; held < 300 && !data->PausingEnabled; ++held) Tick();
  ASSERT_TRUE(data->PausingEnabled) << "the script allows the pause again";
  Run(3);
  EXPECT_FALSE(Paused()) << "held since the pause was forbidden";
  pad.buttons = 0;
  Tick();
  pad.buttons = input::kPadStart;
  Tick();
  EXPECT_TRUE(Paused());
}

TEST_F(IngameContextTest, WhileTheScriptForbidsThePauseOnlyAnUnpluggedPadPauses) {
  level = LevelForbiddingThePause(true);
  levelReader = level.MakeReader();
  ASSERT_TRUE(Start());
  Run(2);
  ASSERT_FALSE(Ingame().loadedLevel->GetLevelData()->PausingEnabled);
  Ingame().idleSeconds = 1800.0f - 0.5f;  // just short of the idle pause
  Run(40);
  EXPECT_FALSE(Paused()) << "half an hour idle";
  pad.analog[input::kPadA] = 255;  // pad 0 becomes the active pad
  Tick();
  pad = input::GamepadState{};
  Run(2);
  ASSERT_NE(app->padSet.active, nullptr);
  app->padSet.active->present = false;  // unplugged
  Tick();
  EXPECT_TRUE(Paused());
}

TEST_F(IngameContextTest, UnpluggingTheActivePadPausesAndNamesThePad) {
  ASSERT_TRUE(Start());
  pad.analog[input::kPadA] = 255;  // pad 0 becomes the active pad
  Tick();
  pad = input::GamepadState{};
  Run(2);
  ASSERT_NE(app->padSet.active, nullptr);
  app->padSet.active->present = false;  // unplugged
  Tick();
  EXPECT_TRUE(Paused());
  Ingame().Draw(0.0f);
  ErrorOverlay* overlay = GetErrorOverlay(*app);
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(overlay->message.has_value());
  EXPECT_EQ(*overlay->message, u"Controller 1 is out");
}

TEST_F(IngameContextTest, ReplayWithTheOwnNameReloadsOnTheNextTick) {
  ASSERT_TRUE(Start());
  LevelData* first = Ingame().loadedLevel->GetLevelData();
  first->MaterialDamage = 99.0f;  // marks the first load
  EXPECT_EQ(first->Natives->lineOfSight, &app->lineOfSight) << "the App keeps the natives' line-of-sight memo";
  first->PendingLevelCallback("TestLv");
  Tick();
  ASSERT_NE(Ingame().loadedLevel, nullptr);
  EXPECT_NE(Ingame().loadedLevel->GetLevelData()->MaterialDamage, 99.0f);
  EXPECT_EQ(Ingame().loadedLevel->GetLevelData()->Natives->lineOfSight, &app->lineOfSight) << "across levels";
  EXPECT_EQ(app->current, flow.real);
  EXPECT_STREQ(app->pendingLevel, "");
  EXPECT_FALSE(app->padSet.rumbleEnabled) << "off as the level went";
  // Nothing in a load changes the surface damage: the rig sets it, to see the end of the
  // load put it back.
  Ingame().loadedLevel->GetLevelData()->MaterialDamage = 3.0f;
  for (int i = 0; i < 600 && !Playing(); ++i) Tick();
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(app->padSet.rumbleEnabled) << "on again at the end of the load";
  EXPECT_EQ(Ingame().loadedLevel->GetLevelData()->MaterialDamage, 10.0f);
}

TEST_F(IngameContextTest, TheMenusLoadTheirSoundsAgainAtTheLevelsEffectsStep) {
  flow.realMenus = true;
  ASSERT_TRUE(Start());
  // The memory-card manager loads its sounds at start-up and again for the level, after the
  // HUD (load step 2) made its own.
  std::vector<std::size_t> menu, hud;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == "load sounds/menu/Pause_fold_down.wav") menu.push_back(i);
    if (log[i] == "load sounds/HUD/Checkpoint.wav") hud.push_back(i);
  }
  ASSERT_EQ(menu.size(), 2u);
  ASSERT_EQ(hud.size(), 1u);
  EXPECT_LT(menu[0], hud[0]);
  EXPECT_GT(menu[1], hud[0]);
}

TEST_F(IngameContextTest, LevelContextRequestsLeaveTheLevel) {
  ASSERT_TRUE(Start());
  app->lives = 0;
  Ingame().loadedLevel->GetLevelData()->Lives = 2;
  Ingame().loadedLevel->GetLevelData()->SwitchContextCallback("Death");
  Tick();
  EXPECT_EQ(app->current, flow.death);
  EXPECT_EQ(Ingame().loadedLevel, nullptr);
  EXPECT_EQ(app->lives, 2);  // carried out of the level
}

TEST_F(IngameContextTest, ALevelThatCannotLoadLeavesForTheFrontEnd) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(app->Init("NoSuch"));
  Run(3);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(app->current, flow.frontend);
  EXPECT_NE(err.find("level NoSuch: missing "), std::string::npos) << err;
  EXPECT_EQ(err.find("level NoSuch"), err.rfind("level NoSuch")) << err;  // once
}

// A load step's file that the level cannot do without sends the App back to the front end;
// without the dialogue scene (the last step) the level plays without dialogue.
struct MissingFile {
  const char* name;
  const char* file;
  bool plays;
};
class IngameMissingFileTest : public IngameContextTest, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(IngameMissingFileTest, OnlyTheDialogueSceneMayBeMissing) {
  fixtures::TestLevelOptions options;
  options.dropFiles = {GetParam().file};
  level = fixtures::WriteTestLevel(options);
  levelReader = level.MakeReader();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Start(), GetParam().plays);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(app->current == flow.frontend, !GetParam().plays) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, IngameMissingFileTest,
                         ::testing::Values(MissingFile{"LevelScene", "Levels\\TestLv\\TestLv.nif", false},
                                           MissingFile{"Defs", "Levels\\TestLv\\defs.nif", false},
                                           MissingFile{"Dialogue", "Levels\\TestLv\\ingame_dlg_English.nif", true}),
                         [](const ::testing::TestParamInfo<MissingFile>& info) { return info.param.name; });

}  // namespace
}  // namespace zov::game::app
