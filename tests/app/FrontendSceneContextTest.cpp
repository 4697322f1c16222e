#include "app/FrontendSceneContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/AttractContext.h"
#include "app/DialogMenu.h"
#include "app/ExtrasCatalogue.h"
#include "app/FrontendExtrasList.h"
#include "app/FrontendMainMenu.h"
#include "app/FlowStateIds.h"
#include "app/FrontendOptionsPanel.h"
#include "app/MemcardManager.h"
#include "app/MemorySaveStorage.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "app/SaveStorage.h"
#include "app/MusicList.h"
#include "app/ThumbGrid.h"
#include "base/Random.h"
#include "hud/Font.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"
#include "tests/fixtures/ExtrasFiles.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/FrontendScenes.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/shell/AppTestHost.h"

namespace zov::game::app {
namespace {

using FrontendBytes = std::vector<std::uint8_t>;

// The fake sound with sample names in its log and a music gain that stays where it is set.
class FrontendTestSound : public testing::FakeSound {
 public:
  using FakeSound::FakeSound;
  SampleHandle LoadSound(const std::string& name, bool streamed) override {
    const SampleHandle handle = FakeSound::LoadSound(name, streamed);
    names[handle] = name;
    return handle;
  }
  VoiceId PlaySound(SampleHandle sample, bool) override {
    log->push_back("play " + names[sample]);
    return 1;
  }
  VoiceId PlaySpeech(SampleHandle sample, bool) override {
    log->push_back("speech " + names[sample]);
    return 2;
  }
  float GetCategoryVolume(std::uint32_t category) override { return gains[category]; }
  void SetCategoryVolume(std::uint32_t category, float gain) override { gains[category] = gain; }
  std::map<SampleHandle, std::string> names;
  float gains[4] = {0.75f, 0.75f, 0.75f, 0.75f};
};

// A card with `free` bytes free.
class SmallCard : public MemorySaveStorage {
 public:
  explicit SmallCard(std::uint64_t free) { freeSpace_ = free; }
};

// The real front end, attract context and memory-card manager among the App's fakes.
class FrontendTestFlow : public testing::FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  FrontendContext* CreateFrontendContext(App* app) override { return real = new FrontendSceneContext(app); }
  Context* CreateAttractContext(App* app) override { return attractContext = new AttractContext(app); }
  MemcardManagerBase* CreateMemcardManager(App* app) override { return new MemcardManager(*app); }
  FrontendSceneContext* real = nullptr;
  AttractContext* attractContext = nullptr;
};

class FrontendSceneContextTest : public ::testing::Test {
 protected:
  FrontendSceneContextTest() : files(fixtures::MenuFiles()), flow(&log), sound(&log) {
    for (auto& [path, bytes] : fixtures::FrontendFiles()) files[path] = bytes;
    files["SaveGameIcons/options_saveimage.xbx"] = FrontendBytes(64, 2);
    files["SaveGameIcons/extras_saveimage.xbx"] = FrontendBytes(64, 3);
    MenuMode = 0;
    OptionsLoadState = ExtrasLoadState = BootCheckState = 0;
  }
  ~FrontendSceneContextTest() override {
    app.reset();
    Font::Registry().clear();
    MenuMode = 0;
    OptionsLoadState = ExtrasLoadState = BootCheckState = 0;
  }

  // Builds the App; `enter` goes on to the front end and waits for its menu.
  void Boot(bool enter = true) {
    AppServices services;
    services.readFile = [this](const std::string& name, FrontendBytes& out) {
      if (copyReader) return copyReader(name, out);
      auto it = files.find(name);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
    storage = std::make_unique<SmallCard>(freeSpace);
    storage->SetFileReader(services.readFile);
    services.saveStorage = storage.get();
    services.sound = &sound;
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    Font::Registry().clear();
    Font::LoadDefault(services.readFile);
    app = std::make_unique<App>(std::move(services));
    app->flow = &flow;
    ASSERT_TRUE(app->Init(nullptr));
    front = flow.real;
    ASSERT_NE(front, nullptr);
    if (!enter) return;
    EnterFrontend();
    ASSERT_TRUE(front->started);
  }
  // Leaves the fake intro for the front end and ticks until its load ended.
  void EnterFrontend() {
    app->RequestContext("Frontend");
    flow.intro->running = false;
    Tick();
    for (int i = 0; i < 200 && front->loading; ++i) Tick();
  }
  void Tick() {
    clock += static_cast<double>(app->ticksPerSecond) / 60.0;
    app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    ++app->frameIndex;
    app->Frame();
    ++ticks;
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // A press of A (or a held direction) for one tick, released on the next.
  void PressA() {
    pad.analog[input::kPadA] = 255;
    Tick();
    pad = input::GamepadState{};
    Tick();
  }
  void PressDown() { PressButtons(input::kPadDpadDown); }
  void PressRight() { PressButtons(input::kPadDpadRight); }
  void PressButtons(std::uint16_t buttons) {
    pad.buttons = buttons;
    Tick();
    pad = input::GamepadState{};
    Tick();
  }
  // Ticks until `line` shows in the log; the number of ticks, 0 when it never does.
  int TicksUntil(const std::string& line, int limit) {
    for (int i = 1; i <= limit; ++i) {
      const std::size_t before = log.size();
      Tick();
      if (std::find(log.begin() + static_cast<long>(before), log.end(), line) != log.end()) return i;
    }
    return 0;
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  void SkipFlows() { OptionsLoadState = ExtrasLoadState = BootCheckState = 2; }
  MemcardManager* Manager() const { return GetMemcardManager(*app); }

  std::map<std::string, FrontendBytes> files;
  testing::Log log;
  FrontendTestFlow flow;
  FrontendTestSound sound;
  input::GamepadState pad{};
  fixtures::TestLevelFiles::Reader copyReader;  // when set, instead of `files`
  std::unique_ptr<MemorySaveStorage> storage;
  std::uint64_t freeSpace = 0x10000000;  // the card's free bytes
  std::unique_ptr<App> app;
  FrontendSceneContext* front = nullptr;
  double clock = 0.0;
  int ticks = 0;
};

TEST_F(FrontendSceneContextTest, LoadsTheSceneInStagesAndStartsTheMenu) {
  Boot();
  EXPECT_TRUE(front->sceneLoaded);
  EXPECT_FALSE(front->loading);
  EXPECT_EQ(front->request, nullptr);
  ASSERT_NE(front->camera, nullptr);
  EXPECT_EQ(front->camera->name, "Cam3");
  for (const auto& move : front->cameraMoves) EXPECT_NE(move, nullptr);
  for (const auto& prop : front->props) EXPECT_NE(prop.manager, nullptr);
  EXPECT_NE(front->thumbGrid, nullptr);
  EXPECT_NE(front->musicList, nullptr);
  EXPECT_FLOAT_EQ(front->rollerPeriod, 2.0f);
  EXPECT_TRUE(Logged("speech Sounds/Localized/English/menu/6br06-01.wav"));
  ASSERT_NE(front->mainMenu, nullptr);
  EXPECT_TRUE(front->ownMainMenu->active);
  EXPECT_EQ(front->ownMainMenu->items[0]->childIndex, 1u);  // new game highlighted
}

// A missing file skips its step; the load still ends and the menu runs on what is there.
TEST_F(FrontendSceneContextTest, AMissingFileSkipsItsStep) {
  struct Case {
    const char* missing;
    bool scene, grid, music;
  };
  const Case cases[] = {{"menu\\frontend.nif", false, true, true},
                        {"menu\\extras\\thumbs.nif", true, true, true},
                        {"menu/extras/Extra_A.nif", true, false, true},
                        {"menu/extras/Extra_B.nif", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ASSERT_EQ(files.erase(c.missing), 1u);
    Boot();
    EXPECT_FALSE(front->loading);
    EXPECT_EQ(front->camera != nullptr, c.scene);
    EXPECT_EQ(front->thumbGrid != nullptr, c.grid);
    EXPECT_EQ(front->musicList != nullptr, c.music);
    Run(30);  // the menu runs without its scene
    app.reset();
    files = fixtures::MenuFiles();
    for (auto& [path, bytes] : fixtures::FrontendFiles()) files[path] = bytes;
  }
}

TEST_F(FrontendSceneContextTest, TheIntroPreloadsAndStartsTheFrontEnd) {
  Boot(false);
  front->introPreload = true;  // as the intro asks for the preload
  ASSERT_TRUE(front->Enter());
  for (int i = 0; i < 200 && front->IsLoading(); ++i) {
    front->LoadStep();
    app->streamService.Pump();
  }
  EXPECT_FALSE(front->IsLoading());
  EXPECT_TRUE(front->sceneLoaded);
  EXPECT_FALSE(front->started);
  EXPECT_FALSE(Logged("speech Sounds/Localized/English/menu/6br06-01.wav"));
  front->StartFromIntro();
  EXPECT_TRUE(front->started);
  EXPECT_TRUE(Logged("speech Sounds/Localized/English/menu/6br06-01.wav"));
  // The entry that follows keeps the preloaded scene.
  const ni::NiNode* root = front->root.Get();
  EXPECT_TRUE(front->Enter());
  EXPECT_FALSE(front->loading);
  EXPECT_EQ(front->root.Get(), root);
}

// Idle on every pad: the music fades by 1/180 per tick after 57 s and comes back at 60 s,
// when the attract movie runs; it returns to a front end that loads again.
TEST_F(FrontendSceneContextTest, IdleFadesTheMusicThenRunsTheAttractMovie) {
  Boot();
  for (int i = 0; i < 200 && Manager()->active; ++i) Tick();  // the start's options load holds the idle time
  const float gain = sound.gains[2];
  std::vector<float> gains;
  int attractTick = 0;
  for (int i = 1; i <= 61 * 60 && attractTick == 0; ++i) {
    Tick();
    gains.push_back(sound.gains[2]);
    if (app->current == flow.attractContext) attractTick = i;
  }
  const auto firstFall = std::find_if(gains.begin(), gains.end(), [&](float g) { return g < gain; });
  ASSERT_NE(firstFall, gains.end());
  const int fallTick = static_cast<int>(firstFall - gains.begin()) + 1;
  EXPECT_NEAR(fallTick, 57 * 60, 2);
  EXPECT_NEAR(attractTick, 60 * 60, 2);
  // tick: fall, +1, +2 fall by 1/180 each; the gain stops at 0; the attract tick restores it
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(gains[static_cast<std::size_t>(fallTick - 1 + k)], gain - static_cast<float>(k + 1) / 180.0f, 1e-5f);
  }
  EXPECT_FLOAT_EQ(gains[static_cast<std::size_t>(attractTick - 2)], 0.0f);
  EXPECT_FLOAT_EQ(sound.gains[2], app->musicVolume);  // restored
  EXPECT_TRUE(Logged("movie open Attract-NTSC"));
  EXPECT_FALSE(front->sceneLoaded);  // Leave let go of all of it

  app->moviePlayer->finished = true;  // the movie has played to its end
  Tick();
  EXPECT_EQ(app->current, front);
  EXPECT_TRUE(front->loading);
  for (int i = 0; i < 200 && front->loading; ++i) Tick();
  EXPECT_TRUE(front->started);
  EXPECT_NE(front->camera, nullptr);
}

// A flow that Leave deletes takes its prompt with it: the box of the extras load's failure
// is down once the front end has gone, and back in the front end the load's own prompt
// shows in it.
TEST_F(FrontendSceneContextTest, LeavingUnderAPromptTakesTheBoxDown) {
  Boot();
  // A damaged extras save, as an earlier run left it.
  std::string folder;
  ASSERT_EQ(storage->CreateSaveGame(L"Zentrova Extras", OpenAlways, folder), SaveErrorNone);
  const std::uint32_t file = storage->CreateFile(folder + "Unlock.dat", CreateAlways);
  const FrontendBytes damaged(4095, 0);
  storage->WriteFile(file, damaged.data(), static_cast<std::uint32_t>(damaged.size()), 7);
  storage->CloseHandle(file);
  for (int i = 0; i < 200 && Manager()->active; ++i) Tick();  // the start's options load
  Run(40);
  for (int i = 0; i < 3; ++i) {
    PressDown();
    Run(10);
  }
  PressA();
  DialogMenu& box = Manager()->dialog;
  for (int i = 0; i < 600 && !(box.visible && box.IsIdle()); ++i) Tick();
  ASSERT_TRUE(box.visible);
  ASSERT_EQ(box.promptText, box.Lookup("MEMCARD_053"));

  // No play leaves the front end under a prompt, which holds the idle time; the attract movie
  // is asked for here as a minute of idle time asks for it.
  app->RequestContext("Attract");
  front->keepRunning = false;
  Tick();
  ASSERT_EQ(app->current, flow.attractContext);
  EXPECT_FALSE(box.visible);
  EXPECT_TRUE(box.IsIdle());
  EXPECT_EQ(box.mainTextId, 0);
  EXPECT_EQ(box.okTextId, 0);
  EXPECT_EQ(box.selection, DialogMenu::kNone);
  EXPECT_TRUE(box.promptText.empty());

  app->moviePlayer->finished = true;
  Tick();
  for (int i = 0; i < 200 && front->loading; ++i) Tick();
  ASSERT_TRUE(front->started);
  for (int i = 0; i < 200 && Manager()->active; ++i) Tick();
  Run(40);
  for (int i = 0; i < 2; ++i) {
    PressDown();
    Run(10);
  }
  ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kContinue);
  PressA();
  for (int i = 0; i < 600 && !(box.visible && box.IsIdle()); ++i) Tick();
  EXPECT_EQ(box.promptText, box.Lookup("MEMCARD_051"));  // no saves on the card
}

TEST_F(FrontendSceneContextTest, NoIdleTimeWhileTheExtrasListIsOpen) {
  Boot();
  SkipFlows();
  Run(40);  // past the input lock
  for (int i = 0; i < 3; ++i) {
    PressDown();
    Run(10);
  }
  ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kExtras);
  PressA();
  EXPECT_EQ(front->currentMenu, FrontendSceneContext::Menu::kExtras);
  EXPECT_TRUE(front->idleSuspended);
  Run(61 * 60);
  EXPECT_EQ(app->current, front);
  EXPECT_TRUE(front->extrasList->active);
  EXPECT_LT(front->idleSeconds, 0.1f);
  // Back closes it, and the idle time counts again.
  pad.analog[input::kPadB] = 255;
  Tick();
  pad = input::GamepadState{};
  Run(60);
  EXPECT_FALSE(front->idleSuspended);
  EXPECT_TRUE(front->ownMainMenu->active);
  EXPECT_GT(front->idleSeconds, 0.5f);
}

// The first new game with options on the card: options load, extras load, boot check, then
// the select sound and "Level1-1" five ticks later.
TEST_F(FrontendSceneContextTest, TheFirstNewGameRunsTheThreeFlowsFirst) {
  Boot();
  ASSERT_TRUE(Manager()->WriteOptions());
  for (int i = 0; i < 10; ++i) Manager()->PollSaveWrite();
  ASSERT_TRUE(Manager()->FindSaveFile("Zentrova Options", "Options.dat", nullptr));
  for (int i = 0; i < 200 && Manager()->active; ++i) Tick();  // the start's own options load
  Run(40);
  log.clear();

  pad.analog[input::kPadA] = 255;
  Tick();
  pad = input::GamepadState{};
  // Tick by tick: which flow runs, when the select sound plays and when the game starts.
  std::vector<std::string> order;
  int selectTick = 0, leaveTick = 0;
  for (int i = 1; i <= 3000 && leaveTick == 0; ++i) {
    const std::size_t before = log.size();
    Tick();
    const std::string states = std::to_string(OptionsLoadState) + std::to_string(ExtrasLoadState) +
                               std::to_string(BootCheckState);
    if (order.empty() || order.back() != states) order.push_back(states);
    for (std::size_t k = before; k < log.size(); ++k) {
      if (log[k] == "play sounds/menu/select.wav" && selectTick == 0) selectTick = i;
    }
    if (app->current == app->ingameContext) leaveTick = i;
  }
  // options load, extras load, boot check (started on the tick the extras load ends), all done
  EXPECT_EQ(order, (std::vector<std::string>{"100", "210", "221", "222"}));
  ASSERT_GT(selectTick, 0);
  EXPECT_EQ(leaveTick - selectTick, 5);
  EXPECT_STREQ(app->pendingLevel, "Level1-1");
}

// A card too full for the game's saves: the boot check of the first new game asks whether
// to free space first or go on without. Freeing space cannot be done from here: the first
// choice leaves the player in the main menu, with the idle time counting again and the
// next new game asking again. The second goes on into the game.
TEST_F(FrontendSceneContextTest, TheCardSpacePromptsFirstChoiceStaysInTheMenu) {
  freeSpace = 0;
  Boot();
  Run(40);
  MemcardManager* manager = Manager();
  const auto prompt = [&] {
    return manager->dialog.visible && manager->dialog.IsIdle() && manager->current != nullptr &&
           manager->current->stateId == kBInsufficientSpace;
  };
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE(choice == 0 ? "first choice" : "second choice");
    PressA();
    for (int i = 0; i < 3000 && !prompt(); ++i) {
      if (manager->dialog.visible && manager->dialog.IsIdle() && i % 20 == 0) PressA();  // earlier flows' prompts
      Tick();
    }
    ASSERT_TRUE(prompt());
    EXPECT_EQ(BootCheckState, 1);
    if (choice == 1) PressRight();
    PressA();
    Run(300);
    if (choice == 0) {
      EXPECT_EQ(app->current, front) << "a new game started without a press";
      EXPECT_FALSE(manager->active);
      EXPECT_FALSE(front->idleSuspended);
      EXPECT_EQ(BootCheckState, 0);
      Run(40);
    } else {
      EXPECT_EQ(app->current, app->ingameContext);
    }
  }
}

// The first entry into the options runs the options load (options on the card) and the
// extras load, but no boot check, and then opens the panel.
TEST_F(FrontendSceneContextTest, TheFirstOptionsEntryRunsTwoFlows) {
  Boot();
  ASSERT_TRUE(Manager()->WriteOptions());
  for (int i = 0; i < 10; ++i) Manager()->PollSaveWrite();
  for (int i = 0; i < 200 && Manager()->active; ++i) Tick();
  Run(40);
  PressDown();
  ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kOptions);
  Run(12);
  PressA();
  for (int i = 0; i < 3000 && front->currentMenu != FrontendSceneContext::Menu::kOptions; ++i) Tick();
  EXPECT_EQ(front->currentMenu, FrontendSceneContext::Menu::kOptions);
  EXPECT_EQ(OptionsLoadState, 2);
  EXPECT_EQ(ExtrasLoadState, 2);
  EXPECT_EQ(BootCheckState, 0);
  EXPECT_TRUE(front->optionsPanel->appearing || front->optionsPanel->active);
}

// Accept while the camera flies is held off for 10 ticks, even once the flight ended.
TEST_F(FrontendSceneContextTest, AcceptDuringACameraMoveWaitsTenTicks) {
  fixtures::FrontendSceneTimes times;
  times.cameraMove = 0.1f;  // 6 ticks
  files["menu\\frontend.nif"] = fixtures::FrontendSceneNif(times);
  Boot();
  SkipFlows();
  Run(40);
  ASSERT_TRUE(front->StartCameraMove(2));
  EXPECT_FALSE(front->StartCameraMove(3));  // one at a time
  log.clear();
  // tick 0: A during the move | 1-10: the delay runs out (the move ends on tick 6) |
  // 12: the next press on an even tick selects
  int selectTick = 0;
  for (int tick = 0; tick <= 20 && selectTick == 0; ++tick) {
    pad = input::GamepadState{};
    if (tick % 2 == 0) pad.analog[input::kPadA] = 255;
    const std::size_t before = log.size();
    Tick();
    if (std::find(log.begin() + static_cast<long>(before), log.end(), "play sounds/menu/select.wav") != log.end()) {
      selectTick = tick;
    }
    if (tick == 7) {
      EXPECT_FALSE(front->cameraMoving);
    }
  }
  pad = input::GamepadState{};
  EXPECT_EQ(selectTick, 12);
}

TEST_F(FrontendSceneContextTest, FurfistNeverDrops) {
  Boot();
  std::set<int> dropped;
  for (std::uint32_t seed : {1u, 7u, 5846u, 123456789u}) {
    SeedRandom(seed);
    for (int i = 0; i < 200; ++i) {
      front->propDropping = false;  // the last drop has ended
      front->StartPropDrop(0.0f);
      ASSERT_NE(front->drop, nullptr);
      dropped.insert(static_cast<int>(front->drop - front->props));
    }
  }
  EXPECT_EQ(dropped, (std::set<int>{FrontendSceneContext::kGlabbcans, FrontendSceneContext::kCigarrs,
                                    FrontendSceneContext::kRobothead, FrontendSceneContext::kTezoclock,
                                    FrontendSceneContext::kMogglechow}));
  // The conveyor drops on its own too.
  SkipFlows();
  Run(5 * 60);
  EXPECT_NE(front->drop, nullptr);
}

// The clock seed goes through 64 bits: the same seed while the product fits 32 bits, the low
// 32 bits of it beyond (about 102 hours on).
TEST_F(FrontendSceneContextTest, TheClockSeedKeepsTheLow32Bits) {
  struct Case {
    std::int64_t elapsed;
    float secondsPerCount;
    std::uint32_t seed;
  };
  const Case cases[] = {{0, 1e-6f, 0u},
                        {1000, 0.001f, 5846u},
                        {100000, 1.0f, 584600000u},
                        {1 << 20, 1.0f, 1835008000u},  // 6129975296 - 2^32
                        {std::int64_t{1} << 50, 1.0f, 0u}};
  for (const Case& c : cases) {
    EXPECT_EQ(FrontendSceneContext::SeedFromClock(c.elapsed, c.secondsPerCount), c.seed) << c.elapsed;
  }
}

// After a game the front end loads again: a new game leaves it, and coming back loads the
// scene anew.
TEST_F(FrontendSceneContextTest, EveryEntryAfterAGameLoadsTheSceneAgain) {
  Boot();
  SkipFlows();
  Run(40);
  const ni::NiNode* firstRoot = front->root.Get();
  ASSERT_NE(firstRoot, nullptr);
  PressA();
  Run(10);
  ASSERT_EQ(app->current, app->ingameContext);
  EXPECT_FALSE(front->sceneLoaded);
  EXPECT_EQ(front->root, nullptr);
  EXPECT_EQ(front->mainMenu, nullptr);

  app->RequestContext("Frontend");
  flow.ingame->running = false;
  Tick();
  EXPECT_EQ(app->current, front);
  EXPECT_TRUE(front->loading);
  for (int i = 0; i < 200 && front->loading; ++i) Tick();
  EXPECT_TRUE(front->sceneLoaded);
  EXPECT_NE(front->camera, nullptr);
  EXPECT_NE(front->mainMenu, nullptr);
}

// Each load of the front end adds the thumbnails of its thumbnail file, and its leave gives
// them back, also when an extras scene is missing and no extras screen was made to release
// them: three visits hold one set while the front end runs and none after.
TEST_F(FrontendSceneContextTest, TheThumbnailsGoWithTheFrontEndWhateverScreensItMade) {
  const std::vector<std::vector<const char*>> cases = {
      {}, {"menu/extras/Extra_A.nif"}, {"menu/extras/Extra_A.nif", "menu/extras/Extra_B.nif"}};
  for (const std::vector<const char*>& missing : cases) {
    SCOPED_TRACE(missing.size());
    for (const char* path : missing) ASSERT_EQ(files.erase(path), 1u);
    // The copy's thumbs file names no picture (its thumbnails are files of their own); a game
    // copy's may name them, and those are what each load adds.
    files["menu\\extras\\thumbs.nif"] = fixtures::TextureNamesNif({"art1.tga", "video.tga", "audio.tga"});
    Boot();
    SkipFlows();
    const std::size_t set = app->extras->thumbnails.size();
    ASSERT_GT(set, 0u);
    for (int visit = 0; visit < 3; ++visit) {
      SCOPED_TRACE(visit);
      ASSERT_TRUE(front->started);
      EXPECT_EQ(app->extras->thumbnails.size(), set);
      Run(40);
      flow.ingame->running = true;
      PressA();  // a new game leaves the front end
      Run(10);
      ASSERT_EQ(app->current, app->ingameContext);
      EXPECT_TRUE(app->extras->thumbnails.empty());
      app->RequestContext("Frontend");
      flow.ingame->running = false;
      Tick();
      for (int i = 0; i < 200 && front->loading; ++i) Tick();
    }
    app.reset();
    files = fixtures::MenuFiles();
    for (auto& [path, bytes] : fixtures::FrontendFiles()) files[path] = bytes;
  }
}

// The front end writes the save panel's title on every start; its leave takes the title off
// again, so the in-game save panel shows it once however often the front end was visited.
TEST_F(FrontendSceneContextTest, TheSavePanelKeepsOneTitleOverManyVisits) {
  Boot();
  SkipFlows();
  ni::NiNode* title = FindMenuNode<ni::NiNode>(Manager()->savePanel.root.Get(), "Text_savegame");
  ASSERT_NE(title, nullptr);
  for (int visit = 1; visit <= 6; ++visit) {
    SCOPED_TRACE(visit);
    Run(40);
    ASSERT_TRUE(front->started);
    EXPECT_EQ(title->GetChildCount(), 1u);
    PressA();
    Run(10);
    ASSERT_EQ(app->current, app->ingameContext);
    app->RequestContext("Frontend");
    flow.ingame->running = false;
    Tick();
    flow.ingame->running = true;
    for (int i = 0; i < 200 && front->loading; ++i) Tick();
  }
  EXPECT_EQ(title->GetChildCount(), 1u);
}

// The front end's section of the flow game copy carries everything it loads.
TEST_F(FrontendSceneContextTest, RunsOnTheFlowGameCopy) {
  const fixtures::TestLevelFiles copy = fixtures::WriteFlowGameCopy();
  std::vector<std::string> reads;
  copyReader = copy.MakeReader(&reads);
  Boot();
  EXPECT_NE(front->camera, nullptr);
  EXPECT_NE(front->thumbGrid, nullptr);
  EXPECT_NE(front->musicList, nullptr);
  for (const auto& move : front->cameraMoves) EXPECT_NE(move, nullptr);
  EXPECT_NE(std::find(reads.begin(), reads.end(), "menu\\frontend.nif"), reads.end());
  SkipFlows();
  Run(40);
  PressA();
  Run(10);
  EXPECT_EQ(app->current, app->ingameContext);
  EXPECT_STREQ(app->pendingLevel, "Level1-1");
}

// Every object under `object` (itself first).
void ForEachObject(ni::NiAVObject* object, const std::function<void(ni::NiAVObject&)>& visit) {
  if (object == nullptr) return;
  visit(*object);
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) ForEachObject(child.Get(), visit);
  }
}

// The options page on the flow copy, opened through the main menu: the panel binds every
// row, switch and slider its scene has and reads the copy's alignment picture; every label
// node of the scene carries its words; the lit row follows the pad and a knob moves with
// Left and Right.
TEST_F(FrontendSceneContextTest, TheOptionsPageBindsEveryPartItsSceneHas) {
  const fixtures::TestLevelFiles copy = fixtures::WriteFlowGameCopy();
  copyReader = copy.MakeReader();
  Boot();
  Run(40);  // past the input lock
  PressDown();
  Run(12);
  PressA();
  FrontendOptionsPanel& panel = *front->optionsPanel;
  for (int i = 0; i < 600 && !(panel.active && !panel.appearing); ++i) Tick();
  ASSERT_TRUE(panel.active);
  ASSERT_EQ(front->currentMenu, FrontendSceneContext::Menu::kOptions);

  std::set<const ni::NiAVObject*> bound = {panel.vibrationSwitch.Get(), panel.secondSwitch.Get()};
  for (const auto& item : panel.items) bound.insert(item.Get());
  for (const auto& slider : panel.sliders) bound.insert(slider.Get());
  EXPECT_EQ(bound.count(nullptr), 0u);
  int parts = 0;
  std::vector<std::string> unbound, speechless;
  ForEachObject(front->root.Get(), [&](ni::NiAVObject& object) {
    // The page's parts: its switches and its sliders (their bars and knobs are pieces).
    const std::string& name = object.name;
    const bool part = (name.starts_with("main_options_") && dynamic_cast<ni::NiSwitchNode*>(&object) != nullptr) ||
                      (name.starts_with("slider_") && name.ends_with(":Animation (Translational)"));
    if (part) {
      ++parts;
      if (bound.count(&object) == 0) unbound.push_back(name);
    }
    // A label's string hangs its shape under the label's node.
    auto* node = dynamic_cast<ni::NiNode*>(&object);
    if (name.starts_with("text_") && node != nullptr && node->GetChildren().empty()) speechless.push_back(name);
  });
  EXPECT_EQ(parts, 13);
  EXPECT_TRUE(unbound.empty()) << ::testing::PrintToString(unbound);
  EXPECT_TRUE(speechless.empty()) << ::testing::PrintToString(speechless);
  EXPECT_NE(panel.alignTexture, nullptr);

  // Down lights the music row; Right moves the music knob a step along its track (18 units
  // for volumes 0 to 0.95), Left back.
  ni::NiNode& music = *panel.sliders[2];
  const float knob = music.local.translation.z;
  PressDown();
  Run(10);
  EXPECT_EQ(panel.items[OptionsPanel::kEffectsVolume]->childIndex, 0);
  EXPECT_EQ(panel.items[OptionsPanel::kMusicVolume]->childIndex, 1);
  const float step = 18.0f * OptionsPanel::kVolumeStep / 0.95f;
  for (const float expected : {knob + step, knob}) {
    pad.buttons = expected > knob ? input::kPadDpadRight : input::kPadDpadLeft;
    Tick();
    pad = input::GamepadState{};
    Run(6);
    EXPECT_NEAR(music.local.translation.z, expected, 1e-3f);
  }
  EXPECT_EQ(panel.sliders[0]->local.translation.z, panel.sliders[1]->local.translation.z);  // both at 0.75
}

}  // namespace
}  // namespace zov::game::app
