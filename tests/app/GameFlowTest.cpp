// The whole game flow through GameFlow on the flow game copy, headless: the App from Init
// through the intro to the front end, a new game into the synthetic level, the pause menu and
// its options page, quit, and back in the front end; the prompt of a damaged extras save.
// With a renderer (offscreen GL) every screen draws; the build without one
// (ZOV_FLOW_HEADLESS) runs under the leak checker, which the GL driver's own allocations rule
// out for the other.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/BreakdownScreen.h"
#include "app/DialogMenu.h"
#include "app/FrontendContext.h"
#include "app/FrontendExtrasList.h"
#include "app/FrontendMainMenu.h"
#include "app/FrontendSceneContext.h"
#include "app/GameFlow.h"
#include "app/HostSaveStorage.h"
#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "app/SaveBlock.h"
#include "app/SaveStorage.h"
#include "app/ThumbGrid.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "hud/Font.h"
#include "movies/MoviePlayer.h"
#include "scene/NiCamera.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"
#include "shell/GamepadState.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TempDir.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#ifndef ZOV_FLOW_HEADLESS
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOV_FLOW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOV_FLOW_ASAN 1
#endif
#ifdef ZOV_FLOW_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace zov::game::app {
namespace {

class GameFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader = copy.MakeReader();
#ifndef ZOV_FLOW_HEADLESS
    render::test::LoadRenderXbe();
    std::string error;
    ASSERT_TRUE(target.Open(160, 120, error)) << error;
    renderer = &target.Renderer();
#endif
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    backend = std::make_unique<platform::SdlSoundBackend>(platform::SdlBackendConfig{0, 1});
    ASSERT_TRUE(backend->InitAudio()) << SDL_GetError();
    sound = std::make_unique<sound::XboxSound>(backend.get(), reader);
    Font::Registry().clear();
    Font::LoadDefault(reader);
    storage = std::make_unique<HostSaveStorage>(saves.Path());
    storage->SetFileReader(reader);

    AppServices services;
    services.readFile = reader;
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    services.sound = sound.get();
    services.renderer = renderer;
    services.saveStorage = storage.get();
    services.timerFrequency = 1000000;
    app = std::make_unique<App>(std::move(services));
    app->flow = &flow;
  }
  void TearDown() override {
    app.reset();
    Font::Registry().clear();
    sound.reset();
    backend.reset();
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
#ifndef ZOV_FLOW_HEADLESS
    target.Close();
#endif
  }

  // One rendered frame of one tick; false when the App ends.
  bool Tick() {
    clock += 1000000.0 / 60.0;
    app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    ++app->frameIndex;
#ifndef ZOV_FLOW_HEADLESS
    target.Renderer().BeginFrame();
#endif
    const bool running = app->Frame();
#ifndef ZOV_FLOW_HEADLESS
    target.Renderer().EndFrame();
#endif
    // A voice lives at least until the next tick's sound update: every one started shows.
    for (const sound::SoundVoice* voice : sound->Engine().Voices()) heard.insert(Lower(voice->sample->name));
    return running;
  }
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  }
  bool Heard(const char* name) const { return heard.count(name) != 0; }
  // Ticks until `done` holds, at most `limit` ticks; false when it never did.
  template <typename Done>
  bool RunUntil(Done done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (!Tick()) return false;
    }
    return done();
  }
  // `buttons` for one tick, then `idle` ticks of nothing.
  void Press(std::uint16_t buttons, int idle = 12) {
    pad.buttons = buttons;
    Tick();
    pad.buttons = 0;
    for (int i = 0; i < idle; ++i) Tick();
  }
  // A pressed button of the pad's analog ones (A, B, ...) for one tick, then `idle` ticks.
  void PressAnalog(int button, int idle = 12) {
    pad.analog[button] = 255;
    Tick();
    pad.analog[button] = 0;
    for (int i = 0; i < idle; ++i) Tick();
  }
  // Into the front end, its menu up and the card's start-up flow done.
  bool ToTheFrontEnd(int limit = 20 * 60) {
    return RunUntil(
        [&] {
          FrontendContext* front = app->frontendContext;
          MemcardManager* manager = GetMemcardManager(*app);
          return app->current == front && front->mainMenu != nullptr && front->mainMenu->active &&
                 manager != nullptr && !manager->active;
        },
        limit);
  }
  // A new game from the main menu until "Level1-1" plays; the card's first flows may ask on
  // the way.
  bool ToTheLevel() {
    return RunUntil(
               [&] {
                 if (app->current == app->frontendContext && app->frameIndex % 20 == 0) PressA(0);
                 return app->current == app->ingameContext;
               },
               60 * 60) &&
           RunUntil([&] { return Playing(); }, 60 * 60);
  }
  // Start in the level until the pause list takes input.
  bool Pause() {
    Press(0, 2);
    Press(input::kPadStart, 1);
    if (!app->pauseMenu->open || !RunUntil([&] { return app->pauseMenu->list->active; }, 120)) return false;
    for (int i = 0; i < 12; ++i) Tick();
    return true;
  }
  // The main menu's `item`, then A until a memory-card prompt is up.
  bool PromptFromTheMainMenu(int item) {
    FrontendMainMenu* menu = app->frontendContext->mainMenu;
    for (int i = 0; i < 4 && menu->selection != item; ++i) Press(input::kPadDpadDown);
    if (menu->selection != item) return false;
    PressA(0);
    MemcardManager* manager = GetMemcardManager(*app);
    return RunUntil([&] { return manager->dialog.visible && manager->dialog.IsIdle(); }, 300);
  }
  // Yes in the box the end-of-level screen or the pause menu asks with (it opens on "no").
  bool AnswerYes() {
    MemcardManager* manager = GetMemcardManager(*app);
    if (!RunUntil([&] { return manager->dialog.visible && manager->dialog.IsIdle(); }, 200)) return false;
    Press(input::kPadDpadLeft);
    PressA(0);
    return true;
  }
  void PressA(int idle = 12) { PressAnalog(input::kPadA, idle); }
  // In the pause menu: quit, yes, until the front end's menu is up.
  bool QuitFromThePauseMenu() {
    for (int i = 0; i < 3; ++i) Press(input::kPadDpadDown);
    if (app->pauseMenu->list->selection != PauseMenuList::kQuit) return false;
    PressA(0);
    return AnswerYes() && ToTheFrontEnd();
  }
  // Pause, quit, yes, until the front end's menu is up.
  bool QuitToTheFrontEnd() { return Pause() && QuitFromThePauseMenu(); }
  // From the level to its end-of-level screen, then `choice` there, confirmed.
  bool ChooseAtTheLevelsEnd(int choice) {
    BreakdownScreen* screen = nullptr;
    if (!RunUntil(
            [&] {
              screen = app->breakdownScreen.get();
              return screen != nullptr && screen->visible;
            },
            10 * 60)) {
      return false;
    }
    for (int i = 0; i < 40 && screen->choice != choice; ++i) Press(input::kPadDpadRight);
    if (screen->choice != choice) return false;
    PressA(0);
    return AnswerYes();
  }
  // From Init through the intro and a new game until "Level1-1" plays.
  void PlayIntoTheLevel() {
    ASSERT_TRUE(app->Init(nullptr));
    ASSERT_TRUE(RunUntil([&] { return app->current == app->frontendContext; }, 20 * 60));
    // A new game: accept on the main menu until the level's context takes over; the card's
    // first flows may ask on the way.
    ASSERT_TRUE(RunUntil(
        [&] {
          if (app->current == app->frontendContext && app->frameIndex % 20 == 0) PressA(0);
          return app->current == app->ingameContext;
        },
        60 * 60));
    ASSERT_TRUE(RunUntil([&] { return Playing(); }, 60 * 60));
    EXPECT_EQ(app->GetCurrentLevelData() != nullptr ? app->GetCurrentLevelData()->Name : "", "Level1-1");
    for (int i = 0; i < 30; ++i) Tick();
  }
  // A file the host folder holds under the save `container`, as an earlier run left it.
  void PutSaveFile(const std::wstring& container, const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::string root;
    ASSERT_EQ(storage->CreateSaveGame(container, OpenAlways, root), SaveErrorNone);
    const std::uint32_t handle = storage->CreateFile(root + file, CreateAlways);
    ASSERT_NE(handle, InvalidSaveHandle);
    storage->WriteFile(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 7);
    storage->CloseHandle(handle);
    WriteCompletion done;
    while (storage->PollWriteCompletion(done)) {
    }
  }
  bool Playing() const {
    LoadedLevel* level = app->ingameContext != nullptr ? app->ingameContext->loadedLevel : nullptr;
    Session* session = level != nullptr ? level->GetSession() : nullptr;
    return session != nullptr && session->IsPlayable();
  }

  std::set<std::string> heard;  // every sample a voice played since the test last cleared it
  fixtures::TestLevelFiles copy = fixtures::WriteFlowGameCopy();
  fixtures::TestLevelFiles::Reader reader;
  fixtures::TempDir saves;
#ifndef ZOV_FLOW_HEADLESS
  fixtures::GoldenImageTarget target;
#endif
  ni::NiRenderer* renderer = nullptr;
  std::unique_ptr<platform::SdlSoundBackend> backend;
  std::unique_ptr<sound::XboxSound> sound;
  std::unique_ptr<HostSaveStorage> storage;
  GameFlow flow;
  input::GamepadState pad{};
  double clock = 0.0;
  std::unique_ptr<App> app;
};

TEST_F(GameFlowTest, FromInitThroughTheIntroToTheFrontEnd) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_EQ(app->current, app->introContext);
  ASSERT_NE(app->frontendContext, nullptr);
  // The legal screen (6 s), the logo movies (none can open here), the splash (5 s), the
  // front end's preload and the intro movie.
  ASSERT_TRUE(RunUntil([&] { return app->current == app->frontendContext; }, 20 * 60));
  EXPECT_GT(app->frameIndex, 11 * 60);  // the two images ran their time
  EXPECT_NE(app->pauseMenu, nullptr);  // made by the intro
}

// The whole road: intro, front end, a new game into "Level1-1", pause, quit, front end.
TEST_F(GameFlowTest, FromTheIntroIntoALevelAndBackToTheFrontEnd) {
  ASSERT_NO_FATAL_FAILURE(PlayIntoTheLevel());

  // Pause, quit, yes.
  ASSERT_TRUE(Pause());
  for (int i = 0; i < 3; ++i) Press(input::kPadDpadDown);
  ASSERT_EQ(app->pauseMenu->list->selection, PauseMenuList::kQuit);
  PressA();
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(RunUntil([&] { return manager->dialog.IsIdle(); }, 200));
  Press(input::kPadDpadLeft);
  PressA(0);
  ASSERT_TRUE(RunUntil([&] { return app->current == app->frontendContext; }, 200));
  EXPECT_EQ(app->ingameContext->loadedLevel, nullptr);
  EXPECT_FALSE(app->pauseMenu->open);
  EXPECT_STREQ(app->pendingLevel, "");
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Tick());
}

#ifdef ZOV_FLOW_HEADLESS
// Bytes the program holds on the heap now, exactly: the sanitizer's allocator counts what
// was asked for. The C library's own figures also count the chunks its per-thread caches
// keep, which come and go from round to round.
std::size_t HeapInUse() {
#ifdef ZOV_FLOW_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}
#else
// The GL texture names alive in the current context.
int LiveGlTextures() {
  using IsTexture = unsigned char (*)(unsigned);
  const auto isTexture = reinterpret_cast<IsTexture>(SDL_GL_GetProcAddress("glIsTexture"));
  if (isTexture == nullptr) return -1;
  int count = 0;
  for (unsigned name = 1; name < 65536; ++name) count += isTexture(name) != 0 ? 1 : 0;
  return count;
}
#endif

// Front end, a new game, the level, pause, quit, front end: from the second round on, every
// round ends in the front end holding what the round before held. Drawn, the device's
// resources and the GL textures; headless, the heap (the GL driver's own allocations would
// blur it in the drawn run), where the sanitizer's allocator can tell it.
TEST_F(GameFlowTest, EachRoundThroughALevelGivesBackWhatItTook) {
#if defined(ZOV_FLOW_HEADLESS) && !defined(ZOV_FLOW_ASAN)
  GTEST_SKIP() << "the heap in use is told exactly only by the address sanitizer's allocator";
#endif
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  struct Held {
    std::size_t resources = 0;
    int textures = 0;
    std::size_t heap = 0;
  };
  std::vector<Held> rounds;
  rounds.reserve(3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(ToTheLevel());
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(Tick());
    ASSERT_TRUE(QuitToTheFrontEnd());
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(Tick());
    Held held;
#ifndef ZOV_FLOW_HEADLESS
    held.resources = target.Device().GetResourceCount();
    held.textures = LiveGlTextures();
#else
    held.heap = HeapInUse();
#endif
    rounds.push_back(held);
  }
  for (std::size_t i = 2; i < rounds.size(); ++i) {
    EXPECT_EQ(rounds[i].resources, rounds[1].resources) << "round " << i;
    EXPECT_EQ(rounds[i].textures, rounds[1].textures) << "round " << i;
    EXPECT_EQ(rounds[i].heap, rounds[1].heap) << "round " << i;
  }
}

#ifdef ZOV_FLOW_HEADLESS
// Start held from the main menu's "New game" into the level does not open the pause menu,
// also after an earlier level was left with Start up: Start must be let go first.
TEST_F(GameFlowTest, StartHeldFromANewGameOpensNoPauseMenu) {
  ASSERT_NO_FATAL_FAILURE(PlayIntoTheLevel());
  ASSERT_TRUE(QuitToTheFrontEnd());
  for (int i = 0; i < 40; ++i) Tick();
  FrontendMainMenu* menu = app->frontendContext->mainMenu;
  for (int i = 0; i < 4 && menu->selection != FrontendMainMenu::kNewGame; ++i) Press(input::kPadDpadUp);
  ASSERT_EQ(menu->selection, FrontendMainMenu::kNewGame);
  pad.buttons = input::kPadStart;
  ASSERT_TRUE(RunUntil([&] { return app->current == app->ingameContext && Playing(); }, 60 * 60));
  for (int i = 0; i < 120; ++i) {
    ASSERT_FALSE(app->pauseMenu->open) << "tick " << i << " of the level with Start held";
    Tick();
  }
  pad.buttons = 0;
  Tick();
  Press(input::kPadStart, 1);
  EXPECT_TRUE(app->pauseMenu->open);
}
#endif

// A context gives back what it takes: the sounds the menus share, the music's gain, the
// paused voices.

// The memory-card box after the attract movie has run: the front end's leave unloads every
// sound, and the box opens and closes with its own.
TEST_F(GameFlowTest, MemoryCardPromptsSoundAfterTheAttractMovie) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(RunUntil([&] { return app->current == app->attractContext; }, 61 * 60));
  ASSERT_TRUE(ToTheFrontEnd());
  heard.clear();
  ASSERT_TRUE(PromptFromTheMainMenu(FrontendMainMenu::kContinue));
  EXPECT_TRUE(Heard("sounds/menu/pause_fold_down.wav"));  // the box opens
  heard.clear();
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_TRUE(RunUntil(
      [&] {
        if (manager->dialog.visible && manager->dialog.IsIdle() && app->frameIndex % 20 == 0) PressA(0);
        return !manager->active;
      },
      600));
  EXPECT_TRUE(Heard("sounds/menu/pause_fold_up.wav"));  // and closes
}

// The idle fade lowers the music over the three seconds before the attract movie; a press
// during it gives the music back its own volume, the options' music volume, in the menu and
// in the next level, as the attract movie's own restore does.
TEST_F(GameFlowTest, APressDuringTheIdleFadeGivesTheMusicItsVolumeBack) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  const float own = sound->GetCategoryVolume(sound::GameSound::kMusic);
  EXPECT_FLOAT_EQ(own, app->musicVolume);
  FrontendContext* front = app->frontendContext;
  ASSERT_TRUE(RunUntil([&] { return front->idleSeconds > 59.0f; }, 61 * 60));
  EXPECT_LT(sound->GetCategoryVolume(sound::GameSound::kMusic), own - 0.3f);
  Press(input::kPadDpadDown);
  for (int i = 0; i < 30 * 60 && app->current == front; ++i) {
    ASSERT_FLOAT_EQ(sound->GetCategoryVolume(sound::GameSound::kMusic), own) << "tick " << i;
    if (i % 600 == 0) Press(input::kPadDpadDown, 0);  // before the next fade
    else Tick();
  }
  // Faded to the end, the attract movie's switch gives the same gain back.
  ASSERT_TRUE(RunUntil([&] { return app->current == app->attractContext; }, 61 * 60));
  EXPECT_FLOAT_EQ(sound->GetCategoryVolume(sound::GameSound::kMusic), own);
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(RunUntil([&] { return front->idleSeconds > 58.0f; }, 61 * 60));
  ASSERT_TRUE(ToTheLevel());
  EXPECT_FLOAT_EQ(sound->GetCategoryVolume(sound::GameSound::kMusic), own);
}

class GameFlowLevelEndTest : public GameFlowTest {
 protected:
  GameFlowLevelEndTest() {
    // "Level1-1" ends by its script three seconds in and asks for itself next.
    fixtures::FlowGameCopyOptions options;
    options.level.replaceFiles["scripts\\Level1-1.Zul"] = fixtures::LevelEndScript(3.0f, "Level1-1");
    copy = fixtures::WriteFlowGameCopy(options);
  }
  // The pause list's sounds as it opens and moves, and the box's as a load from it asks.
  void ExpectThePauseMenuAndItsPromptSound() {
    heard.clear();
    ASSERT_TRUE(Pause());
    EXPECT_TRUE(Heard("sounds/menu/pause_fold_down.wav"));  // the list folds in
    for (int i = 0; i < 12; ++i) Tick();
    heard.clear();
    Press(input::kPadDpadDown);
    Press(input::kPadDpadDown);
    ASSERT_EQ(app->pauseMenu->list->selection, PauseMenuList::kLoad);
    EXPECT_TRUE(Heard("sounds/menu/scroll.wav"));
    heard.clear();
    PressA(0);
    MemcardManager* manager = GetMemcardManager(*app);
    ASSERT_TRUE(RunUntil([&] { return manager->dialog.visible && manager->dialog.IsIdle(); }, 300));
    EXPECT_TRUE(Heard("sounds/menu/select.wav"));
    EXPECT_TRUE(Heard("sounds/menu/pause_fold_down.wav"));  // the box opens
  }
};

// The end-of-level screen's close unloads the samples it shares with the pause list and the
// memory-card box. A replay loads the level, and with it their sounds, again; a quit goes
// to the front end, whose prompts must load theirs.
TEST_F(GameFlowLevelEndTest, MenusSoundAfterTheEndOfLevelScreensReplayAndQuit) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  ASSERT_TRUE(ChooseAtTheLevelsEnd(BreakdownScreen::kReplay));
  // The screen hides first; the level loads again on the next tick.
  ASSERT_TRUE(RunUntil([&] { return !app->breakdownScreen->visible && app->pendingLevel[0] == '\0'; }, 60 * 60));
  ASSERT_TRUE(RunUntil([&] { return Playing(); }, 60 * 60));
  ExpectThePauseMenuAndItsPromptSound();

  // The prompt answered, the pause menu left; the level ends again.
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_TRUE(RunUntil(
      [&] {
        if (manager->dialog.visible && manager->dialog.IsIdle() && app->frameIndex % 20 == 0) PressA(0);
        return !manager->active && app->pauseMenu->list->active;
      },
      600));
  for (int i = 0; i < 12; ++i) Tick();  // the list's input delay
  Press(input::kPadBack);
  ASSERT_TRUE(RunUntil([&] { return !app->pauseMenu->open; }, 120));
  ASSERT_TRUE(ChooseAtTheLevelsEnd(BreakdownScreen::kQuit));
  ASSERT_TRUE(ToTheFrontEnd());
  heard.clear();
  ASSERT_TRUE(PromptFromTheMainMenu(FrontendMainMenu::kContinue));
  EXPECT_TRUE(Heard("sounds/menu/pause_fold_down.wav"));  // the box opens
}

// A movie player the test scripts through the game flow: names in `playable` open and play
// for a second, every other name fails to open, as a movie whose file is missing.
class ScriptedMovie : public MoviePlayer {
 public:
  explicit ScriptedMovie(const std::set<std::string>* playable) : playable(playable) {}
  bool AcquireDevice() override { return true; }
  bool Open(const char* name) override {
    frames = 0;
    finished = playable->count(name) == 0;
    return !finished;
  }
  void Update() override { finished = ++frames >= 60; }
  const std::set<std::string>* playable;
  int frames = 0;
};

class MovieGameFlow : public GameFlow {
 public:
  MoviePlayer* CreateMoviePlayer(App*, platform::MovieService*) override { return new ScriptedMovie(&playable); }
  std::set<std::string> playable{"Intro-NTSC"};  // the extras' first movie
};

class GameFlowMovieTest : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    app->flow = &movieFlow;
  }
  bool MoviePlays() const { return app->moviePlayer != nullptr && !app->moviePlayer->finished; }
  MovieGameFlow movieFlow;
};

// A movie that fails to open keeps the sound paused; the next one pauses it again. When that
// one ends the front end's music plays on from where it was, on its own stream.
TEST_F(GameFlowMovieTest, AMovieThatFailsThenOneThatPlaysResumesTheMusicOnce) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  for (int i = 0; i < 10; ++i) Tick();
  const sound::SoundVoice* music = sound->Engine().FindVoice(app->frontendContext->musicInstance);
  ASSERT_NE(music, nullptr);
  const std::uint32_t stream = music->streamVoice;
  ASSERT_NE(stream, 0u);
  // The front end plays movies through the extras grid, which stops the music first; the
  // App is asked directly here so that a looping voice is paused twice, as the intro's
  // missing logo movies leave it before its last one.
  EXPECT_FALSE(app->PlayMovie("Missing"));
  EXPECT_TRUE(app->PlayMovie("Intro"));
  ASSERT_TRUE(RunUntil([&] { return app->moviePlayer == nullptr; }, 5 * 60));
  for (int i = 0; i < 10; ++i) Tick();
  music = sound->Engine().FindVoice(app->frontendContext->musicInstance);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->paused, 0);
  EXPECT_EQ(music->streamVoice, stream);
  EXPECT_TRUE(sound->Engine().PausedIds().empty());
}

// A level quit from the pause menu ends its voices: a movie the front end plays later does
// not bring them back.
TEST_F(GameFlowMovieTest, ALevelQuitFromThePauseMenuLeavesNoVoiceBehind) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  // The synthetic level starts no loop of its own: one of its samples loops here as a
  // level's ambience would.
  const sound::GameSound::VoiceId loop =
      sound->PlaySound(sound->LoadSound("Sounds\\Pickups\\Pickup_money.wav", false), true);
  ASSERT_NE(loop, 0u);
  for (int i = 0; i < 10; ++i) Tick();
  ASSERT_TRUE(sound->IsPlaying(loop));

  ASSERT_TRUE(Pause());
  for (int i = 0; i < 12; ++i) Tick();
  ASSERT_TRUE(QuitFromThePauseMenu());

  // Extras, movies, the first movie.
  FrontendMainMenu* menu = app->frontendContext->mainMenu;
  for (int i = 0; i < 4 && menu->selection != FrontendMainMenu::kExtras; ++i) Press(input::kPadDpadDown);
  ASSERT_EQ(menu->selection, FrontendMainMenu::kExtras);
  ASSERT_TRUE(RunUntil(
      [&] {
        if (app->frameIndex % 30 == 0) PressA(0);
        return MoviePlays();
      },
      30 * 60));
  ASSERT_TRUE(RunUntil([&] { return !MoviePlays(); }, 5 * 60));
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_FALSE(sound->IsPlaying(loop));
}

#ifdef ZOV_FLOW_HEADLESS
// (Headless only: what these show does not depend on drawing, and drawn they take minutes.)
// A level whose script does something while a pause menu opens on the same tick: the menu
// opens at the top of the tick and the level's script still runs in it. The level's loop
// plays throughout.
class GameFlowPauseOnALevelEventTest : public GameFlowMovieTest {
 protected:
  using Event = fixtures::FlowGameCopyOptions::LevelEvent;
  explicit GameFlowPauseOnALevelEventTest(Event event, bool cutscene = false) {
    fixtures::FlowGameCopyOptions options;
    options.levelLoop = true;
    options.levelEvent = event;
    options.cutsceneWithLevelEvent = cutscene;
    eventSeconds = options.levelEventSeconds;
    copy = fixtures::WriteFlowGameCopy(options);
    movieFlow.playable.insert(fixtures::kFlowCutscene);
  }
  // Into the level; then, shortly before the script's event, the player pauses and
  // resumes again and again, so that the level runs one tick per opening, until the event
  // comes on the tick a pause menu opened. False when it came at another time.
  bool PauseOnTheEventsTick(const std::function<bool()>& happened) {
    if (!app->Init(nullptr) || !ToTheFrontEnd() || !ToTheLevel()) return false;
    Session* session = app->ingameContext->loadedLevel->GetSession();
    if (!RunUntil([&] { return session->levelSeconds > eventSeconds - 1.0f; }, 10 * 60) || happened()) return false;
    for (int opening = 0; opening < 200; ++opening) {
      Press(input::kPadStart, 0);
      if (happened()) return true;
      if (!app->pauseMenu->open) return false;
      if (!RunUntil([&] { return app->pauseMenu->list->active; }, 120)) return false;
      for (int i = 0; i < 12; ++i) Tick();  // the list's input delay
      Press(input::kPadBack, 0);
      if (!RunUntil([&] { return !app->pauseMenu->open; }, 120) || happened()) return false;
    }
    return false;
  }
  // The level's looping ambience, or null.
  const sound::SoundVoice* LevelLoop() const {
    for (const sound::SoundVoice* voice : sound->Engine().Voices()) {
      if (Lower(voice->sample->name) == Lower(fixtures::kFlowLevelLoop) && voice->finished == 0) return voice;
    }
    return nullptr;
  }
  // The pause menu stays shut through `ticks` ticks without input; the loop plays.
  void ExpectThePauseMenuShut(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_FALSE(app->pauseMenu->open) << "tick " << i;
      Tick();
    }
    EXPECT_TRUE(sound->Engine().PausedIds().empty());
  }
  // No cutscene runs or plays through `ticks` ticks.
  void ExpectNoCutscene(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ASSERT_FALSE(app->intermission.running) << "tick " << i;
      ASSERT_FALSE(MoviePlays()) << "tick " << i;
      Tick();
    }
  }
  float eventSeconds = 0.0f;
};

class GameFlowLevelEndUnderThePauseMenuTest : public GameFlowPauseOnALevelEventTest {
 protected:
  GameFlowLevelEndUnderThePauseMenuTest() : GameFlowPauseOnALevelEventTest(Event::kEnd) {}
};
class GameFlowGameOverUnderThePauseMenuTest : public GameFlowPauseOnALevelEventTest {
 protected:
  GameFlowGameOverUnderThePauseMenuTest() : GameFlowPauseOnALevelEventTest(Event::kGameOver) {}
};
class GameFlowCutsceneUnderThePauseMenuTest : public GameFlowPauseOnALevelEventTest {
 protected:
  GameFlowCutsceneUnderThePauseMenuTest() : GameFlowPauseOnALevelEventTest(Event::kCutscene) {}
};
class GameFlowLevelEndWithACutsceneTest : public GameFlowPauseOnALevelEventTest {
 protected:
  GameFlowLevelEndWithACutsceneTest() : GameFlowPauseOnALevelEventTest(Event::kEnd, true) {}
};
class GameFlowGameOverWithACutsceneTest : public GameFlowPauseOnALevelEventTest {
 protected:
  GameFlowGameOverWithACutsceneTest() : GameFlowPauseOnALevelEventTest(Event::kGameOver, true) {}
};

// The level ends on the tick the menu opened: the end-of-level screen comes up, and the
// replay's level starts with no pause menu and no voice of the old level left paused.
TEST_F(GameFlowLevelEndUnderThePauseMenuTest, TheNextLevelStartsWithoutThePauseMenu) {
  ASSERT_TRUE(PauseOnTheEventsTick([&] { return app->breakdownScreen && app->breakdownScreen->visible; }));
  // The end-of-level screen comes alone: the menu is not left open (and drawn) under it.
  for (int i = 0; i < 30; ++i) {
    ASSERT_FALSE(app->pauseMenu->open) << "tick " << i << " of the end-of-level screen";
    Tick();
  }
  ASSERT_TRUE(ChooseAtTheLevelsEnd(BreakdownScreen::kReplay));
  // The screen hides first; the level loads again on the next tick.
  ASSERT_TRUE(RunUntil([&] { return !app->breakdownScreen->visible && app->pendingLevel[0] == '\0'; }, 60 * 60));
  ASSERT_TRUE(RunUntil([&] { return Playing(); }, 60 * 60));
  ExpectThePauseMenuShut(60);
  ASSERT_NE(LevelLoop(), nullptr);
  EXPECT_EQ(LevelLoop()->paused, 0);
}

// The game ends on the tick the menu opened: the death screen, the front end and the next
// level come without the pause menu.
TEST_F(GameFlowGameOverUnderThePauseMenuTest, TheFrontEndAndTheNextLevelComeWithoutThePauseMenu) {
  ASSERT_TRUE(PauseOnTheEventsTick([&] { return app->current != app->ingameContext; }));
  EXPECT_FALSE(app->pauseMenu->open);
  ASSERT_TRUE(ToTheFrontEnd());
  ExpectThePauseMenuShut(60);
  ASSERT_TRUE(ToTheLevel());
  ExpectThePauseMenuShut(60);
}

// A level whose end also starts a cutscene: the cutscene goes with the level, and neither
// the end-of-level screen nor the replayed level plays it.
TEST_F(GameFlowLevelEndWithACutsceneTest, TheReplayedLevelPlaysNoCutsceneOfTheOldOne) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  ASSERT_TRUE(RunUntil([&] { return app->breakdownScreen && app->breakdownScreen->visible; }, 10 * 60));
  EXPECT_FALSE(app->intermission.running);
  ASSERT_TRUE(ChooseAtTheLevelsEnd(BreakdownScreen::kReplay));
  ASSERT_TRUE(RunUntil([&] { return !app->breakdownScreen->visible && app->pendingLevel[0] == '\0'; }, 60 * 60));
  ASSERT_TRUE(RunUntil([&] { return Playing(); }, 60 * 60));
  ExpectNoCutscene(90);
}

// The same for the game's end: the death screen, the front end and a new game's level.
TEST_F(GameFlowGameOverWithACutsceneTest, TheNextGamesLevelPlaysNoCutsceneOfTheOldOne) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  ASSERT_TRUE(RunUntil([&] { return app->current != app->ingameContext; }, 10 * 60));
  ASSERT_TRUE(ToTheFrontEnd());
  EXPECT_FALSE(app->intermission.running);
  ASSERT_TRUE(ToTheLevel());
  ExpectNoCutscene(90);
}

// A cutscene starts on the tick the menu opened: the movie plays, and the menu shows once it
// has ended, the level's sounds and the rumble still held until the menu closes.
TEST_F(GameFlowCutsceneUnderThePauseMenuTest, TheMenuHoldsTheSoundAndRumbleAfterTheCutscene) {
  ASSERT_TRUE(PauseOnTheEventsTick([&] { return app->intermission.running; }));
  ASSERT_NE(LevelLoop(), nullptr);
  EXPECT_NE(LevelLoop()->paused, 0);
  ASSERT_TRUE(RunUntil([&] { return MoviePlays(); }, 10));
  ASSERT_TRUE(RunUntil([&] { return !app->intermission.running; }, 5 * 60));
  for (int i = 0; i < 90; ++i) {
    Tick();
    ASSERT_TRUE(app->pauseMenu->open);
    ASSERT_NE(LevelLoop(), nullptr);
    ASSERT_NE(LevelLoop()->paused, 0) << "tick " << i << " after the cutscene";
    ASSERT_FALSE(app->padSet.rumbleEnabled) << "tick " << i << " after the cutscene";
  }
  ASSERT_TRUE(RunUntil([&] { return app->pauseMenu->list->active; }, 120));
  for (int i = 0; i < 12; ++i) Tick();
  Press(input::kPadBack, 0);
  ASSERT_TRUE(RunUntil([&] { return !app->pauseMenu->open; }, 120));
  Tick();
  ASSERT_NE(LevelLoop(), nullptr);
  EXPECT_EQ(LevelLoop()->paused, 0);
  EXPECT_TRUE(app->padSet.rumbleEnabled);
}
#endif

#ifdef ZOV_FLOW_HEADLESS
// The roads by which the game comes back to the front end's main menu.
enum class Road { kAttractMovie, kQuit, kGameOver, kLevelEndQuit, kExtrasMovie, kContinueWithoutSaves };

class GameFlowRoadTest : public GameFlowMovieTest, public ::testing::WithParamInterface<Road> {
 protected:
  GameFlowRoadTest() {
    using Event = fixtures::FlowGameCopyOptions::LevelEvent;
    fixtures::FlowGameCopyOptions options;
    if (GetParam() == Road::kGameOver) options.levelEvent = Event::kGameOver;
    if (GetParam() == Road::kLevelEndQuit) options.levelEvent = Event::kEnd;
    copy = fixtures::WriteFlowGameCopy(options);
  }
  // The samples the sound engine holds, by name in lower case, sorted.
  std::vector<std::string> HeldSamples() const {
    std::vector<std::string> names;
    for (const sound::SoundSample* sample : sound->Engine().Samples()) names.push_back(Lower(sample->name));
    std::sort(names.begin(), names.end());
    return names;
  }
  // The main menu's `item`, then A.
  void ChooseOnTheMainMenu(int item) {
    FrontendMainMenu* menu = app->frontendContext->mainMenu;
    for (int i = 0; i < 4 && menu->selection != item; ++i) Press(input::kPadDpadDown);
    PressA();
  }
  // B until the main menu has the focus again.
  bool BackToTheMainMenu() {
    return RunUntil(
        [&] {
          if (app->frameIndex % 20 == 0) PressAnalog(input::kPadB, 0);
          return app->frontendContext->mainMenu->active;
        },
        20 * 60);
  }
  // From the front end's menu back to it by `road`.
  bool Travel(Road road) {
    switch (road) {
      case Road::kAttractMovie:
        return RunUntil([&] { return app->current == app->attractContext; }, 61 * 60) && ToTheFrontEnd();
      case Road::kQuit:
        return ToTheLevel() && QuitToTheFrontEnd();
      case Road::kGameOver:
        return ToTheLevel() && RunUntil([&] { return app->current == app->deathContext; }, 10 * 60) &&
               ToTheFrontEnd();
      case Road::kLevelEndQuit:
        return ToTheLevel() && ChooseAtTheLevelsEnd(BreakdownScreen::kQuit) && ToTheFrontEnd();
      case Road::kExtrasMovie:
        ChooseOnTheMainMenu(FrontendMainMenu::kExtras);
        return RunUntil(
                   [&] {
                     if (app->frameIndex % 30 == 0) PressA(0);
                     return MoviePlays();
                   },
                   30 * 60) &&
               RunUntil([&] { return !MoviePlays(); }, 5 * 60) && BackToTheMainMenu();
      case Road::kContinueWithoutSaves: {
        // The card holds no save, and the box says so.
        ChooseOnTheMainMenu(FrontendMainMenu::kContinue);
        MemcardManager* manager = GetMemcardManager(*app);
        return RunUntil(
                   [&] {
                     if (manager->dialog.visible && manager->dialog.IsIdle() && app->frameIndex % 20 == 0) PressA(0);
                     return !manager->active;
                   },
                   20 * 60) &&
               BackToTheMainMenu();
      }
    }
    return false;
  }
};

// Whatever road leads back to the front end, its menu holds the samples a fresh front end
// holds: what a level, the death screen or an extras page loaded went with them.
TEST_P(GameFlowRoadTest, TheFrontEndHoldsWhatAFreshOneHolds) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  for (int i = 0; i < 60; ++i) Tick();
  const std::vector<std::string> fresh = HeldSamples();
  ASSERT_TRUE(Travel(GetParam()));
  for (int i = 0; i < 60; ++i) Tick();
  EXPECT_EQ(HeldSamples(), fresh);
}

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
  static constexpr const char* kNames[] = {"AttractMovie", "Quit",        "GameOver",
                                           "LevelEndQuit", "ExtrasMovie", "ContinueWithoutSaves"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Roads, GameFlowRoadTest,
                         ::testing::Values(Road::kAttractMovie, Road::kQuit, Road::kGameOver, Road::kLevelEndQuit,
                                           Road::kExtrasMovie, Road::kContinueWithoutSaves),
                         RoadName);

// A save on the card names a level the copy does not hold: its load fails and the game goes
// back to the front end. The progress the save carried goes with it, and a new game then
// starts as a fresh one does, not with the save's lives.
TEST_F(GameFlowTest, ANewGameAfterASaveWhoseLevelCannotLoadStartsFresh) {
  const std::string text = "Level=Level9-9\nLives=2\n";
  std::vector<std::uint8_t> block;
  ASSERT_TRUE(BuildSaveBlock(*storage, std::vector<std::uint8_t>(text.begin(), text.end()), block));
  ASSERT_NO_FATAL_FAILURE(PutSaveFile(L"Lost", "Zentrova.dat", block));
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  FrontendMainMenu* menu = app->frontendContext->mainMenu;
  for (int i = 0; i < 4 && menu->selection != FrontendMainMenu::kContinue; ++i) Press(input::kPadDpadDown);
  ASSERT_EQ(menu->selection, FrontendMainMenu::kContinue);
  // Continue, then the save in the list (the card's first flows may ask on the way).
  ::testing::internal::CaptureStderr();
  const bool loaded = RunUntil(
      [&] {
        if (app->current == app->frontendContext && app->frameIndex % 20 == 0) PressA(0);
        return app->current == app->ingameContext;
      },
      60 * 60);
  const bool back = loaded && ToTheFrontEnd();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(back);
  EXPECT_NE(err.find("Level9-9"), std::string::npos) << err;

  ASSERT_TRUE(ToTheLevel());
  EXPECT_EQ(app->GetCurrentLevelData()->Name, "Level1-1");
  EXPECT_EQ(app->GetCurrentLevelData()->Lives, 5);
}

// The same for the progress a level's end carries on: the next level cannot load, and a new
// game does not start with the old game's clock.
class GameFlowLevelEndToAMissingLevelTest : public GameFlowTest {
 protected:
  GameFlowLevelEndToAMissingLevelTest() {
    fixtures::FlowGameCopyOptions options;
    options.level.replaceFiles["scripts\\Level1-1.Zul"] = fixtures::LevelEndScript(3.0f, "Level9-9");
    copy = fixtures::WriteFlowGameCopy(options);
  }
};

TEST_F(GameFlowLevelEndToAMissingLevelTest, ANewGameAfterwardsStartsFresh) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  ::testing::internal::CaptureStderr();
  const bool back = ChooseAtTheLevelsEnd(BreakdownScreen::kContinue) && ToTheFrontEnd();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(back);
  EXPECT_NE(err.find("Level9-9"), std::string::npos) << err;

  ASSERT_TRUE(ToTheLevel());
  Session* session = app->ingameContext->loadedLevel->GetSession();
  EXPECT_LT(session->ageSeconds - session->levelSeconds, 1.0f) << "the game's age starts with the level's";
}

// The Player is hurt and the pause menu opens while the blow's rumble runs; the player quits
// from the menu. The menu turned the rumble off and its quit does not give it back, and the
// level's unload stops the motors all the same: the next level's load, which turns the rumble
// on a while before the level plays, hands the pad nothing.
class GameFlowQuitDuringARumbleTest : public GameFlowTest {
 protected:
  GameFlowQuitDuringARumbleTest() {
    fixtures::FlowGameCopyOptions options;
    options.level.replaceFiles["scripts\\Level1-1.Zul"] = fixtures::PlayerHurtScript(1.0f, 20.0f);
    copy = fixtures::WriteFlowGameCopy(options);
  }
};

TEST_F(GameFlowQuitDuringARumbleTest, TheNextLevelsLoadHandsThePadNoRumble) {
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(ToTheFrontEnd());
  ASSERT_TRUE(ToTheLevel());
  const input::Pad& pad = *app->pads[0];
  ASSERT_TRUE(RunUntil([&] { return pad.sentLow != 0; }, 5 * 60)) << "the blow rumbles the pad";
  Press(input::kPadStart, 1);
  ASSERT_TRUE(app->pauseMenu->open);
  EXPECT_EQ(pad.sentLow, 0) << "the menu stops the rumble it holds";
  ASSERT_TRUE(RunUntil([&] { return app->pauseMenu->list->active; }, 120));
  for (int i = 0; i < 12; ++i) Tick();
  ASSERT_TRUE(QuitFromThePauseMenu());

  ASSERT_TRUE(RunUntil(
      [&] {
        if (app->current == app->frontendContext && app->frameIndex % 20 == 0) PressA(0);
        return app->current == app->ingameContext;
      },
      60 * 60));
  int switchedOn = 0;
  std::uint16_t handed = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (app->padSet.rumbleEnabled) {
          ++switchedOn;
          handed = std::max({handed, pad.sentLow, pad.sentHigh});
        }
        return Playing();
      },
      60 * 60));
  EXPECT_GT(switchedOn, 0) << "the load turns the rumble on before the level plays";
  EXPECT_EQ(handed, 0) << "the old level's rumble on the next one's loading screen";
}
#endif

// The pause menu's options page on the pause scene: every row, switch and slider found, the
// current row lit, the on/off states shown, a volume step moving its knob, and the screen
// alignment picture on the menu's own camera.
TEST_F(GameFlowTest, ThePauseMenusOptionsShowTheirRowsAndMoveTheirKnobs) {
  ASSERT_NO_FATAL_FAILURE(PlayIntoTheLevel());
  ASSERT_TRUE(Pause());
  PauseMenu& menu = *app->pauseMenu;
  PauseOptionsPanel& options = *menu.optionsPanel;
  Press(input::kPadDpadDown);
  ASSERT_EQ(menu.list->selection, PauseMenuList::kOptions);
  // The page as it opens: every row, switch and slider found, the current row lit, the
  // switches showing the App's flags. Left with B (nothing changed) and opened again, it
  // shows the same.
  // Where the flow copy's knobs stand: their tracks run from 2.1 to 14.1 units right of the
  // page's middle for volumes 0 to 0.95.
  const auto knobAt = [](float volume) { return 2.1f + 12.0f * volume / 0.95f; };
  float firstKnobs[3] = {};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first opening" : "second opening");
    PressA();
    ASSERT_TRUE(RunUntil([&] { return options.active && !options.appearing; }, 120));
    EXPECT_FALSE(menu.list->active);  // the page has the focus
    for (int i = 0; i < OptionsPanel::kItemCount; ++i) {
      ASSERT_NE(options.items[i], nullptr) << i;
      EXPECT_EQ(options.items[i]->childIndex, i == OptionsPanel::kEffectsVolume ? 1 : 0) << i;
    }
    for (int i = 0; i < 3; ++i) ASSERT_NE(options.sliders[i], nullptr) << i;
    ASSERT_NE(options.vibrationSwitch, nullptr);
    ASSERT_NE(options.secondSwitch, nullptr);
    EXPECT_EQ(options.vibrationSwitch->childIndex, app->vibration ? 0 : 1);
    EXPECT_EQ(options.secondSwitch->childIndex, app->flag3 ? 0 : 1);
    const float volumes[3] = {app->effectsVolume, app->speechVolume, app->musicVolume};  // the sliders' order
    for (int i = 0; i < 3; ++i) {
      if (pass == 0) firstKnobs[i] = options.sliders[i]->local.translation.z;
      EXPECT_NEAR(options.sliders[i]->local.translation.z, knobAt(volumes[i]), 1e-3f) << i;
      EXPECT_EQ(options.sliders[i]->local.translation.z, firstKnobs[i]) << i;
    }
    if (pass == 1) break;
    PressAnalog(input::kPadB);
    ASSERT_TRUE(RunUntil([&] { return menu.list->active; }, 120));
    EXPECT_FALSE(options.active);
    for (int i = 0; i < 12; ++i) Tick();
    ASSERT_EQ(menu.list->selection, PauseMenuList::kOptions);
  }

  // One step right on the effects volume: its knob moves a step along its track (the copy's
  // tracks run 12 units for volumes 0 to 0.95), the other knobs stay.
  const float volume = app->effectsVolume;
  ASSERT_LT(volume, OptionsPanel::kVolumeMax);
  Press(input::kPadDpadRight);
  EXPECT_NEAR(app->effectsVolume, volume + OptionsPanel::kVolumeStep, 1e-5f);
  EXPECT_NEAR(options.sliders[0]->local.translation.z, knobAt(app->effectsVolume), 1e-3f);
  EXPECT_GT(options.sliders[0]->local.translation.z, firstKnobs[0]);
  EXPECT_EQ(options.sliders[1]->local.translation.z, firstKnobs[1]);
  EXPECT_EQ(options.sliders[2]->local.translation.z, firstKnobs[2]);

  // Down to the screen position: accepting puts the alignment picture on the pause camera,
  // accepting again takes it off.
  for (int i = 0; i < OptionsPanel::kAdjustScreen; ++i) Press(input::kPadDpadDown);
  ASSERT_EQ(options.selection, OptionsPanel::kAdjustScreen);
  EXPECT_EQ(options.items[OptionsPanel::kAdjustScreen]->childIndex, 1);
  EXPECT_EQ(options.items[OptionsPanel::kEffectsVolume]->childIndex, 0);
  const auto shown = [&] {
    const auto& polygons = menu.camera->screenPolygons;
    return std::find(polygons.begin(), polygons.end(), options.alignPolygon) != polygons.end();
  };
  PressA();
  EXPECT_TRUE(options.adjusting);
  EXPECT_TRUE(shown());
  PressA();
  EXPECT_FALSE(options.adjusting);
  EXPECT_FALSE(shown());
}

// A damaged extras save: its prompt waits for the player without counting toward the attract
// movie; answered, the extras list it led to closes with B, and the load panel shows its own
// prompt in the box.
TEST_F(GameFlowTest, ADamagedExtrasSavesPromptHoldsTheIdleTimeAndGivesTheBoxBack) {
  ASSERT_NO_FATAL_FAILURE(PutSaveFile(L"Zentrova Extras", "Unlock.dat", std::vector<std::uint8_t>(4095, 0)));
  ASSERT_TRUE(app->Init(nullptr));
  ASSERT_TRUE(RunUntil([&] { return app->current == app->frontendContext; }, 20 * 60));
  auto* front = dynamic_cast<FrontendSceneContext*>(app->frontendContext);
  ASSERT_NE(front, nullptr);
  MemcardManager* manager = GetMemcardManager(*app);
  ASSERT_NE(manager, nullptr);
  DialogMenu& box = manager->dialog;
  const auto showing = [&](const char* key) {
    const char16_t* text = box.Lookup(key);
    return text != nullptr && box.visible && box.IsIdle() && box.promptText == text;
  };
  // Down to the extras, as a player would from wherever the menu stands.
  const auto openExtras = [&] {
    for (int i = 0; i < 4 && front->ownMainMenu->selection != FrontendMainMenu::kExtras; ++i) {
      Press(input::kPadDpadDown);
    }
    PressA();
  };
  ASSERT_TRUE(RunUntil([&] { return front->ownMainMenu && front->ownMainMenu->active && !manager->active; }, 600));
  for (int i = 0; i < 40; ++i) Tick();  // past the input lock
  openExtras();
  ASSERT_TRUE(RunUntil([&] { return showing("MEMCARD_053"); }, 600));

  // A minute on the prompt.
  bool left = false;
  for (int i = 0; i < 61 * 60; ++i) {
    Tick();
    left = left || app->current != front;
  }
  EXPECT_FALSE(left) << "the attract movie started over the prompt";
  EXPECT_LT(front->idleSeconds, 0.1f);

  // The player answers the prompt, which leads on to the extras list; with no prompt left to
  // answer, the player opens the list from the menu.
  if (manager->active) PressA();
  if (!RunUntil([&] { return front->extrasList && front->extrasList->active; }, 300)) {
    ASSERT_TRUE(RunUntil([&] { return front->ownMainMenu && front->ownMainMenu->active; }, 600));
    for (int i = 0; i < 40; ++i) Tick();
    openExtras();
    ASSERT_TRUE(RunUntil([&] { return front->extrasList->active; }, 300));
  }
  EXPECT_FALSE(box.visible);
  for (int i = 0; i < 12; ++i) Tick();
  PressAnalog(input::kPadB);
  ASSERT_TRUE(RunUntil([&] { return front->ownMainMenu->active; }, 300)) << "B left the extras list open";
  EXPECT_EQ(front->currentMenu, FrontendSceneContext::Menu::kMain);
  EXPECT_FALSE(front->extrasList->active);

  // Continue: no saves on the card, and the box says so.
  for (int i = 0; i < 12; ++i) Tick();
  Press(input::kPadDpadUp);
  ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kContinue);
  PressA();
  EXPECT_TRUE(RunUntil([&] { return showing("MEMCARD_051"); }, 600))
      << "the box shows \"" << std::string(box.promptText.begin(), box.promptText.end()) << "\"";
}

}  // namespace
}  // namespace zov::game::app
