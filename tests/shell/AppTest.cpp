/*
 * Runs the App's frame loop on the fakes of AppHost and checks the order of its work, mostly as
 * exact sequences in host.log. Init builds the contexts and picks the first; after that a frame
 * runs as many fixed ticks as the clock owes, each updating the current context, and then draws
 * once. A switch needs both a RequestContext call and a context whose Update returns false, which
 * tests bring about by clearing running. Later tests cover level results, movies, voice files, the
 * stream queue, pads and language paths.
 */
#include "shell/App.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AppTestHost.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/IngameVoiceQueue.h"
#include "scene/NiCamera.h"
#include "scene/NiDynamicEffectState.h"
#include "scene/NiPropertyState.h"
#include "scene/StreamClient.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::game::app {
namespace {

using testing::AppHost;
using testing::FakeLevel;
using testing::Log;


// The three cases each last two seconds, so 120 ticks are due however many frames share them: 30
// Hz needs two ticks a frame, while at 144 Hz some frames run none.
TEST(AppTest, TicksPerFrameFollowTheDisplayRate) {
  struct Case {
    double rate;
    int frames;
    int expectedTicks;   // over all frames
    int maxPerFrame;
  } cases[] = {{60.0, 120, 120, 1}, {30.0, 60, 120, 2}, {144.0, 288, 120, 1}};
  for (const Case& c : cases) {
    AppHost host;
    ASSERT_TRUE(host.Init());
    int total = 0;
    int most = 0;
    for (int f = 0; f < c.frames; ++f) {
      ASSERT_TRUE(host.Frame(1.0 / c.rate));
      total += host.app->ticksThisFrame;
      most = std::max(most, host.app->ticksThisFrame);
    }
    // The counter rounds each tick down, so the clock may owe part of a tick.
    EXPECT_NEAR(total, c.expectedTicks, 1) << c.rate;
    EXPECT_EQ(most, c.maxPerFrame) << c.rate;
    // Every frame draws once, with its own delta.
    const auto& draws = host.flow.intro->draws;
    ASSERT_EQ(static_cast<int>(draws.size()), c.frames);
    // The clock has moved a whole period by the first frame, yet its draw gets a delta of 0.
    EXPECT_EQ(draws[0], 0.0f);
    EXPECT_NEAR(draws.back(), 1.0 / c.rate, 2e-6) << c.rate;
  }
}

TEST(AppTest, AStallRunsAtMostSixTicks) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.Tick());
  // Two seconds would be 120 ticks at 60 a second; the frame runs 6 and drops the rest.
  ASSERT_TRUE(host.Frame(2.0));
  EXPECT_EQ(host.app->ticksThisFrame, 6);
  // The stall is forgotten, not owed.
  ASSERT_TRUE(host.Tick());
  EXPECT_EQ(host.app->ticksThisFrame, 1);
  EXPECT_NEAR(host.flow.intro->draws.back(), 1.0 / 60.0, 1e-5);
}

TEST(AppTest, AFrameRunsAtMostOneHundredTicks) {
  // At 50 counts a second a tick rounds down to no counts, so the backlog never shrinks.
  AppHost host(50);
  ASSERT_TRUE(host.Init());
  // 0.02 s is one count of this 50 Hz clock. A tick is 50 / 60, rounded down to 0 counts, so ticks
  // pay nothing off and the limit of 100 is what ends the loop.
  ASSERT_TRUE(host.Frame(0.02));
  EXPECT_EQ(host.app->ticksThisFrame, 100);
  EXPECT_EQ(host.flow.intro->updates, 100);
}

// Pads and cheats leave no line in the log; what the sequence fixes is that the memory card
// updates before the context, and that subtitles and the error overlay are drawn after it.
TEST(AppTest, ATickRunsPadsMemcardCheatsThenTheContext) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  host.log.clear();
  ASSERT_TRUE(host.Tick());
  Log expected = {"memcard update", "update Intro", "draw Intro", "subtitles draw", "error overlay draw"};
  EXPECT_EQ(host.log, expected);
  host.flow.memcard->active = true;  // a memory-card flow running
  host.log.clear();
  ASSERT_TRUE(host.Tick());
  EXPECT_EQ(host.log.back(), "error overlay draw");
  // The memory card's drawing comes just before the error overlay, which stays last.
  EXPECT_EQ(host.log[host.log.size() - 2], "memcard draw");
}

TEST(AppTest, ALeavingContextHandsOverInTheSameTick) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  // The name matches whatever its case. The refused second request must leave the first one
  // pending.
  ASSERT_TRUE(host.app->RequestContext("FRONTEND"));
  EXPECT_FALSE(host.app->RequestContext("Options"));
  EXPECT_EQ(host.app->pending, host.flow.frontend);
  host.flow.intro->running = false;
  host.log.clear();
  ASSERT_TRUE(host.Tick());
  // The new context is entered and updated before the tick ends, so the frame draws Frontend and
  // not the context that has just left.
  Log expected = {"memcard update", "update Intro", "leave Intro", "enter Frontend", "update Frontend",
                  "draw Frontend",  "subtitles draw", "error overlay draw"};
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(host.app->current, host.flow.frontend);
  EXPECT_EQ(host.app->pending, nullptr);
}

TEST(AppTest, NoContextLeftEndsTheLoop) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  host.flow.intro->running = false;
  host.log.clear();
  EXPECT_FALSE(host.Tick());
  // Nothing is drawn or presented after the end.
  EXPECT_EQ(host.log, (Log{"memcard update", "update Intro", "leave Intro"}));

  // A context that refuses to be entered leaves none to run, which ends the loop as a missing
  // request does.
  AppHost refused;
  ASSERT_TRUE(refused.Init());
  refused.flow.frontend->enterResult = false;
  refused.app->RequestContext("Frontend");
  refused.flow.intro->running = false;
  EXPECT_FALSE(refused.Tick());
}

// Writes the renderer's calls into the host's log, so that clears and presents can be checked in
// order against the contexts' own lines. The log is borrowed and must outlive the renderer's use
// of it.
class FrameRenderer : public ni::test::RecordingRenderer {
 public:
  explicit FrameRenderer(Log* log) : log(log) {}
  void DisplayFrame() override { log->push_back("display"); }
  void ClearBuffer(const float* rect, std::uint32_t flags) override {
    log->push_back("clear " + std::to_string(flags) + (rect ? " rect" : ""));
  }
  void SetBackgroundColor(const ni::NiColor& colour) override {
    log->push_back(colour == ni::NiColor{} ? "background black" : "background other");
  }
  Log* log;
};

TEST(AppTest, AFrameClearsAndPresentsAndASwitchClearsEveryBuffer) {
  AppHost host;
  FrameRenderer renderer(&host.log);
  host.app->services.renderer = &renderer;
  ASSERT_TRUE(host.Init());
  EXPECT_EQ(host.log.front(), "background black");
  host.app->RequestContext("Frontend");
  host.flow.intro->running = false;
  host.log.clear();
  // What the renderer last drew may go with the context: the switch leaves it no pointer to it.
  ni::NiPointer<ni::NiPropertyState> lastState = new ni::NiPropertyState;
  ni::NiPointer<ni::NiDynamicEffectState> lastEffects = new ni::NiDynamicEffectState;
  renderer.currentPropertyState = lastState.Get();
  renderer.currentEffectState = lastEffects.Get();
  ASSERT_TRUE(host.Tick());
  EXPECT_EQ(renderer.currentPropertyState, nullptr);
  EXPECT_EQ(renderer.currentEffectState, nullptr);
  Log expected = {"clear " + std::to_string(FrameClearFlags), "memcard update", "update Intro", "leave Intro",
                  "background black"};
  // The buffers are wiped between leave and enter: eight clear and display pairs run before
  // Frontend is entered. The last display below belongs to the frame itself.
  for (int i = 0; i < 8; ++i) {
    expected.push_back("clear 1");
    expected.push_back("display");
  }
  for (const char* entry : {"enter Frontend", "update Frontend", "draw Frontend", "subtitles draw",
                            "error overlay draw", "display"}) {
    expected.push_back(entry);
  }
  EXPECT_EQ(host.log, expected);
}

// The PAL build has one context more, the language choice, and starts there; a start level goes
// straight to the in-game context instead.
TEST(AppTest, InitPicksTheFirstContextByBuild) {
  AppHost ntsc;
  ASSERT_TRUE(ntsc.Init());
  EXPECT_EQ(ntsc.app->current, ntsc.flow.intro);
  EXPECT_EQ(ntsc.app->contexts.size(), 5u);
  EXPECT_STREQ(ntsc.app->pendingLevel, "Level1-1");
  EXPECT_FLOAT_EQ(TickLength, 0.016666668f);

  AppHost pal(1000000, true);
  ASSERT_TRUE(pal.Init());
  EXPECT_EQ(pal.app->current, pal.flow.languageSelect);
  EXPECT_EQ(pal.app->contexts.size(), 6u);

  AppHost level;
  ASSERT_TRUE(level.Init("Level2-345"));
  EXPECT_EQ(level.app->current, level.flow.ingame);
  // Level2-345 is cut to its first eight characters.
  EXPECT_STREQ(level.app->pendingLevel, "Level2-3");

  AppHost bare;
  bare.app->flow = nullptr;
  EXPECT_FALSE(bare.Init());
}

// Slots count from 0 in one run across the levels: level1 takes 0 to 6, level2 7 to 12, level3 13
// to 18, level4 19 and level5 20 to 22, with Always at 23. So level3-6 is 13 + 5 = 18. Case is
// ignored, the character between the digits is not checked (level1x1 gives 0), and a stage out of
// range or with two digits gives -1.
TEST(AppTest, LevelSlots) {
  struct Case {
    const char* name;
    int slot;
  } cases[] = {{"LEVEL2-6", 12}, {"level2-7", -1}, {"level4-2", -1}, {"level5-3", 22}, {"level1x1", 0},
               {"Always", 23},   {"level1-7", 6},  {"level3-6", 18}, {"level4-1", 19}, {"level6-1", -1},
               {"level1-0", -1}, {"level1-10", -1}, {"lev1-1", -1},   {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(LevelSlot(c.name), c.slot) << (c.name ? c.name : "null");
}

TEST(AppTest, FinishLevelKeepsTheLowestResultAndFullCollections) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  LevelData level;
  level.Name = "level1-2";
  host.app->FinishLevel(&level, "level1-3", 500);
  host.app->FinishLevel(&level, nullptr, 700);
  EXPECT_EQ(App::GetLevelProgress(host.app->levelProgress, "LEVEL1-2"), 500);
  EXPECT_FALSE(App::IsLevelAvailable(host.app->levelProgress, "level1-2"));  // no Quibbets at all
  EXPECT_STREQ(host.app->pendingLevel, "level1-3");
  ASSERT_NE(host.flow.breakdown, nullptr);
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "load sounds/music/EndOfLevel_theme.wav"), 2)
      << "each finish shows the screen afresh with its music";
  EXPECT_TRUE(host.flow.breakdown->visible);

  level.QuibbetTotal = 4;
  // Three of four is not enough; all four are needed, and a level with a total of 0 does not count
  // as complete.
  level.QuibbetsFound = 3;
  host.app->FinishLevel(&level, nullptr, 900);
  EXPECT_FALSE(App::IsLevelAvailable(host.app->levelProgress, "level1-2"));
  level.QuibbetsFound = 4;
  host.app->FinishLevel(&level, nullptr, 900);
  EXPECT_TRUE(App::IsLevelAvailable(host.app->levelProgress, "level1-2"));
  EXPECT_TRUE(App::IsLevelAvailable(host.app->levelProgress, "ALWAYS"));
  EXPECT_FALSE(App::IsLevelAvailable(host.app->levelProgress, nullptr));
  EXPECT_EQ(App::GetLevelProgress(host.app->levelProgress, "level9-9"), -1);

  // A result of 1 would replace 500 if it were stored in that slot, so the unchanged 500 shows it
  // was not.
  level.Name = "bonus";  // no slot: nothing stored, no slot overwritten
  host.app->FinishLevel(&level, nullptr, 1);
  EXPECT_EQ(App::GetLevelProgress(host.app->levelProgress, "level1-2"), 500);
}

TEST(AppTest, MoviesCarryTheBuildInTheirNameAndHoldGameSound) {
  AppHost pal(1000000, true);
  ASSERT_TRUE(pal.Init());
  pal.log.clear();
  EXPECT_TRUE(pal.app->PlayMovie("Intro"));
  EXPECT_EQ(pal.log, (Log{"pause all", "movie open Intro-PAL"}));
  EXPECT_TRUE(pal.app->IsMoviePlaying());
  pal.log.clear();
  ASSERT_TRUE(pal.Tick());
  EXPECT_EQ(pal.log.front(), "movie update");
  // IsMoviePlaying also cleans up: once the movie has finished, it resumes the game's sound and
  // drops the player, so calling it changes state.
  pal.app->moviePlayer->finished = true;  // the movie has played to its end
  pal.log.clear();
  EXPECT_FALSE(pal.app->IsMoviePlaying());
  EXPECT_EQ(pal.log, (Log{"resume all"}));
  EXPECT_EQ(pal.app->moviePlayer, nullptr);

  AppHost ntsc;
  ASSERT_TRUE(ntsc.Init());
  ASSERT_TRUE(ntsc.app->PlayMovie("Logo"));
  EXPECT_EQ(ntsc.log.back(), "movie open Logo-NTSC");
  ntsc.log.clear();
  // A null name stops the movie in progress: sound resumes, nothing new opens, and the call
  // returns false.
  EXPECT_FALSE(ntsc.app->PlayMovie(nullptr));
  EXPECT_EQ(ntsc.log, (Log{"resume all"}));
  EXPECT_FALSE(ntsc.app->IsMoviePlaying());
}

TEST(AppTest, EventFilesAndTheSoundListenerRunInsideTheStep) {
  AppHost host;
  AppServices services = host.Services();
  // The voice files of the in-game events, read at the start of a step with the App's stream
  // queue current.
  App* app = nullptr;
  // The lambda holds app by reference because the App does not exist yet; app is filled in after
  // construction and counts as null until then.
  services.readEventFile = [&host, &app](const std::string& path, std::vector<std::uint8_t>& out) {
    const bool queueCurrent = app != nullptr && stream::CurrentService() == &app->streamService;
    host.log.push_back("event file " + path + (queueCurrent ? " queue current" : ""));
    out.assign(4, 0);
    return true;
  };
  // Replaces the App the host made with one holding the services changed above, so flow has to be
  // set again.
  host.app = std::make_unique<App>(std::move(services));
  app = host.app.get();
  host.app->flow = &host.flow;
  host.sound.logsListener = true;
  ASSERT_TRUE(host.Init());
  // One queue serves the whole run: it is left empty for the tests after this one.
  struct EmptiedQueue {
    // A destructor clears the queue even when a failed ASSERT leaves the test early.
    ~EmptiedQueue() { IngameVoiceQueue::Get().Clear(); }
  } emptied;
  IngameVoiceQueue& queue = IngameVoiceQueue::Get();
  queue.Clear();
  queue.Push("voice/a.wav", nullptr);
  host.log.clear();
  // Two ticks in one frame: listener, memory card and update repeat for each, the drawing does
  // not.
  ASSERT_TRUE(host.Frame(2.0 / 60.0));
  Log expected = {"listener none", "memcard update", "update Intro", "listener none", "memcard update",
                  "update Intro", "draw Intro", "subtitles draw", "error overlay draw"};
  EXPECT_EQ(host.log, expected) << "no level: nothing is read";
  EXPECT_EQ(stream::CurrentService(), nullptr);

  // The level's camera stands still at (1, 2, 3).
  ni::NiPointer<ni::NiCamera> sceneCamera = ni::NiNew<ni::NiCamera>();
  FakeLevel level;
  level.data.Name = "level1-1";
  level.data.CameraRef = std::make_shared<Camera>(&level.data);
  level.data.CameraRef->SetNiCamera(sceneCamera.Get());
  const ni::NiPoint3 standing{1.0f, 2.0f, 3.0f};
  level.data.CameraRef->SetStatic(&standing, nullptr);
  level.session->phase = Session::kLoading;  // the session loading its stages
  host.flow.ingame->loadedLevel = &level;
  host.log.clear();
  ASSERT_TRUE(host.Tick());
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log[0], "listener at 1 2 3") << "nothing is read while the level loads";
  EXPECT_EQ(queue.Entries().size(), 1u);

  level.session->phase = Session::kRunning;  // its load done
  host.log.clear();
  ASSERT_TRUE(host.Tick());
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], "event file voice/a.wav queue current");
  EXPECT_EQ(host.log[1], "listener at 1 2 3");
  EXPECT_TRUE(queue.Entries().empty());
  // The level is destroyed before the host, so the context must let go of it first.
  host.flow.ingame->loadedLevel = nullptr;
}

// Names one file and finishes when it arrives.
class OneFileClient : public stream::Client {
 public:
  explicit OneFileClient(std::string path) : path(std::move(path)) {}
  // A new request gets its path and goes on; in any other state the false return ends the client's
  // part.
  bool OnStreamStep(stream::Request& request) override {
    if (request.GetState() != stream::Request::kNew) return false;
    request.SetPath(path);
    return true;
  }
  std::string path;
};

TEST(AppTest, TheQueueDeliversLevelLoadsToTheLevel) {
  AppHost host;
  host.files = {"scene.nif"};
  ASSERT_TRUE(host.Init());
  FakeLevel level;
  host.flow.ingame->loadedLevel = &level;
  OneFileClient client("scene.nif");
  auto stage = host.app->streamService.Enqueue(&client, "Stage", "s1");
  auto frontend = host.app->streamService.Enqueue(&client, "Frontend", "menu");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(host.Tick());
  // One read serves both; the delivery goes with the first, a level load, which the level
  // keeps (its client is no stage of the level).
  EXPECT_EQ(level.unclaimedStreams.size(), 1u);

  // A front-end request alone adds nothing to the level, though it still completes.
  auto menu = host.app->streamService.Enqueue(&client, "Frontend", "menu");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(host.Tick());
  EXPECT_EQ(level.unclaimedStreams.size(), 1u);
  EXPECT_EQ(menu->GetState(), stream::Request::kDone);

  host.flow.ingame->loadedLevel = nullptr;  // no level: the stream is dropped
  auto late = host.app->streamService.Enqueue(&client, "Stage", "s2");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(host.Tick());
  EXPECT_EQ(late->GetState(), stream::Request::kDone);
  EXPECT_EQ(level.unclaimedStreams.size(), 1u);
}

TEST(AppTest, PadsFollowConnectionChangesEachTick) {
  AppHost host;
  unsigned connect = 0b0100;
  // Bit 2 of the mask announces pad 2, and does so once: the lambda clears connect after handing
  // it over.
  host.app->services.takePadChanges = [&connect](unsigned& connected, unsigned& disconnected) {
    connected = connect;
    disconnected = 0;
    connect = 0;
    return connected != 0;
  };
  ASSERT_TRUE(host.Init());
  EXPECT_TRUE(host.app->pads[0]->present);
  // Init does not take the change; the first tick does.
  EXPECT_FALSE(host.app->pads[2]->present);
  host.pad.analog[input::kPadA] = 200;
  ASSERT_TRUE(host.Tick());
  EXPECT_TRUE(host.app->pads[2]->present);
  EXPECT_EQ(host.app->padSet.active, host.app->pads[0].get());
  EXPECT_TRUE(host.app->pads[0]->IsHeld(input::kButtonA));
}

TEST(AppTest, FormatLanguagePathUsesTheDatabaseLanguage) {
  AppHost host;
  std::string path;
  host.app->FormatLanguagePath(path, "sounds/%s/x.wav");
  // Formatting works before Init too, with English; later the database's name is inserted as
  // given, here in lower case.
  EXPECT_EQ(path, "sounds/English/x.wav");
  ASSERT_TRUE(host.Init());
  host.app->textDatabase->SetLanguage("german");
  host.app->FormatLanguagePath(path, "sounds/%s/x.wav");
  EXPECT_EQ(path, "sounds/german/x.wav");
}

}  // namespace
}  // namespace zov::game::app
