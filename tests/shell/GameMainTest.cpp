// The whole program in process: RunGame on the synthetic game copy with the frame clock
// (one tick per frame) and a scripted gamepad on SDL's virtual joystick driver.
#include "shell/GameMain.h"

#include "app/FlowState.h"
#include "app/FlowStateIds.h"
#include "app/FrontendContext.h"
#include "app/FrontendMainMenu.h"
#include "app/IngameContext.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FrontendSceneContext.h"
#include "app/MemcardManager.h"
#include "app/MemorySaveStorage.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/SaveBlock.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "characters/Player.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "shell/App.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/ScriptedPad.h"
#include "world/HudTimer.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zov::platform {
namespace {

using game::app::App;
using testing::FirstPlayer;
using testing::Frontend;
using testing::OpenPrompt;
using testing::Playing;
using testing::ScriptedPad;

std::string Sha1sum(const std::filesystem::path& file) {
  const std::string command = "sha1sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char digest[41] = {};
  const std::size_t n = std::fread(digest, 1, 40, pipe);
  pclose(pipe);
  return std::string(digest, n);
}

class GameMainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing::StartHeadlessSdl());
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    fixtures::TestGameCopyOptions options;
    options.flow.countdownLevel = true;
    options.image = true;
    copyDir = testing::WriteSuiteGameCopy(options);
    ASSERT_NE(copyDir, nullptr);
  }
  static void TearDownTestSuite() {
    delete copyDir;
    copyDir = nullptr;
  }

  int Run(const std::string& game, const std::filesystem::path& saves, ScriptedPad& pad) {
    return testing::RunGameInSmallWindow(game, saves, pad.Hooks());
  }
  static std::string Folder() { return (*copyDir / "copy").string(); }
  static std::string Image() { return (*copyDir / "copy.iso").string(); }

  // From the front end's main menu into its options panel; the first entry runs the card's
  // options and extras flows, whose prompts are answered with A.
  static void EnterOptions(ScriptedPad& pad) {
    pad.Wait(40);
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
    pad.Until(
        "the options panel",
        [](App& app) {
          auto* front = Frontend(app);
          return front->currentMenu == game::app::FrontendSceneContext::Menu::kOptions && front->optionsPanel->active;
        },
        3000);
  }
  // Music volume one step up, then Apply; the prompts on the way are answered (yes to saving
  // the options). Every prompt shown is recorded.
  static void RaiseMusicAndApply(ScriptedPad& pad, std::set<std::uint32_t>& prompts) {
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    for (int i = 0; i < 6; ++i) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 2);
    pad.Then(AnswerPromptsWhile(pad, prompts, [](App& app) { return Frontend(app)->optionsPanel->saving; }));
  }

  // While `busy` holds, answers each open prompt: Left first on the options' yes-no prompt
  // (yes), then A. Records every prompt shown.
  static ScriptedPad::Step AnswerPromptsWhile(ScriptedPad& pad, std::set<std::uint32_t>& prompts,
                                              std::function<bool(App&)> busy) {
    auto shown = std::make_shared<const void*>(nullptr);
    auto frames = std::make_shared<int>(0);
    return [&pad, &prompts, busy, shown, frames](App& app) {
      if (!busy(app)) return true;
      const game::app::DialogState* prompt = OpenPrompt(app);
      if (prompt != *shown) {
        *shown = prompt;
        *frames = 0;
        if (prompt != nullptr) prompts.insert(prompt->stateId);
      }
      if (prompt == nullptr) return false;
      const int f = (*frames)++ % 60;
      const bool yesNo = prompt->stateId == game::app::kOsConfirmOptions;
      if (yesNo && f == 2) pad.Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
      if (yesNo && f == 3) pad.Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
      if (f == 16) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
      if (f == 17) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
      return false;
    };
  }

  static fixtures::TempDir* copyDir;
};

fixtures::TempDir* GameMainTest::copyDir = nullptr;

TEST_F(GameMainTest, AQuitPendingBeforeTheFirstFrameEndsTheRunAtOnce) {
  fixtures::TempDir saves;
  ScriptedPad pad;
  SDL_Event event{};
  event.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&event);
  EXPECT_EQ(Run(Folder(), saves.Path(), pad), 0);
  EXPECT_EQ(pad.frames, 0);
  EXPECT_TRUE(std::filesystem::is_directory(*copyDir / "home" / "ZentrovaRavlon")) << "the per-user folder stays in the test's own";
}

// A quit signal (SIGTERM from a desktop, SIGINT from Ctrl+C) ends the run where it arrives,
// as a quit request does: the frame it came in is the last, and the run ends with 0. The
// signal goes to this process, where SDL's handler takes it as it does in the program; it is
// sent from the pad script, before the frame it is to end.
TEST_F(GameMainTest, AQuitSignalEndsTheRunWhereverItArrives) {
  fixtures::TestGameCopyOptions options;
  options.flow.countdownLevel = true;  // as the suite's copy
  options.attractMovie = true;
  fixtures::TempDir dir;
  ASSERT_TRUE(fixtures::WriteTestGameCopyTo(dir / "copy", options));
  using Reach = std::function<void(ScriptedPad&)>;
  const auto frontEnd = [](ScriptedPad& pad) {
    pad.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
  };
  struct Case {
    const char* where;
    int signal;
    bool skipIntro;
    int ticksPerFrame;  // the attract movie's minute goes by in fewer frames
    Reach reach;
  };
  const Case cases[] = {
      {"the intro's logo movie", SIGTERM, false, 1,
       [](ScriptedPad& pad) {
         pad.Until("the logo movie", [](App& app) { return app.current == app.introContext && app.IsMoviePlaying(); },
                   20 * 60);
       }},
      // A minute idle in the front end.
      {"the attract movie", SIGINT, true, 4,
       [frontEnd](ScriptedPad& pad) {
         frontEnd(pad);
         pad.Until("the attract movie",
                   [](App& app) { return app.current == app.attractContext && app.IsMoviePlaying(); }, 20 * 60);
       }},
      // The options' Apply asks whether to save them.
      {"a memory-card prompt", SIGTERM, true, 1,
       [frontEnd](ScriptedPad& pad) {
         frontEnd(pad);
         EnterOptions(pad);
         pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
         pad.Press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
         for (int i = 0; i < 6; ++i) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
         pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 2);
         pad.Until("a prompt", [](App& app) { return OpenPrompt(app) != nullptr; }, 600);
       }},
      // A new game, the main menu's first row: A now and then until the level plays; the
      // card's first flows ask on the way.
      {"a level", SIGTERM, true, 1,
       [frontEnd](ScriptedPad& pad) {
         frontEnd(pad);
         pad.Wait(40);
         auto frames = std::make_shared<int>(0);
         pad.Then([&pad, frames](App& app) {
           if (Playing(app)) return true;
           const int f = ++*frames;
           if (f % 20 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
           if (f % 20 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
           if (f > 90 * 60) {
             ADD_FAILURE() << "never: the level playing";
             pad.failed = true;
           }
           return false;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // A signal this process was started ignoring (SIGINT in a shell's background job) is
    // left alone by SDL, and so it would be by the program.
    struct sigaction inherited {};
    sigaction(c.signal, nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN) {
      std::printf("%s: signal %d is ignored in this process; not sent\n", c.where, c.signal);
      continue;
    }
    fixtures::TempDir saves;
    ScriptedPad pad;
    c.reach(pad);
    int signalFrame = -1;
    pad.Then([&](App&) {
      // Without SDL's handler the signal would end the test instead.
      struct sigaction action {};
      sigaction(c.signal, nullptr, &action);
      if (action.sa_handler == SIG_DFL) {
        ADD_FAILURE() << "SDL does not take signal " << c.signal;
        pad.failed = true;
        return false;
      }
      signalFrame = pad.frames;
      raise(c.signal);
      return true;
    });
    pad.Until("the end of the run", [](App&) { return false; }, 600);
    GameRunHooks hooks = pad.Hooks();
    hooks.skipIntro = c.skipIntro;
    hooks.ticksPerFrame = c.ticksPerFrame;
    EXPECT_EQ(testing::RunGameInSmallWindow((dir / "copy").string(), saves.Path(), hooks), 0);
    ASSERT_GE(signalFrame, 0) << "never reached";
    EXPECT_EQ(pad.frames - signalFrame, 0) << "frames run after the signal";
    EXPECT_FALSE(pad.quitSent) << "ended by the pad script's own quit request";
  }
}

// Intro, front end, options saved, a new game into "Level1-1" where the stick moves the
// player, on into the countdown level "Level4-1", pause, quit to the front end and quit;
// then a second start, on the image, runs with the saved options.
TEST_F(GameMainTest, FromTheIntroIntoTheLevelAndBackWithTheOptionsKept) {
  fixtures::TempDir saves;
  std::set<std::uint32_t> prompts;
  std::vector<std::uint8_t> expectedOptions;
  ni::NiPoint3 start{}, moved{};
  struct Countdown {
    float startTime = -1.0f;            // the HUD timer when first seen running
    int timerTicks = 0;                 // frames in which it counted down
    std::uint32_t asksWithTimeLeft = 0;  // the script's asks while it still had time
  } countdown;
  {
    ScriptedPad pad;
    // Start-up filled every member of the services record but the system language, which
    // it leaves empty (the App then takes English).
    pad.Then([](App& app) {
      const game::app::AppServices& services = app.services;
      EXPECT_TRUE(services.readFile);
      EXPECT_TRUE(services.getPadState);
      EXPECT_TRUE(services.readEventFile);
      EXPECT_TRUE(services.takePadChanges);
      EXPECT_NE(services.sound, nullptr);
      EXPECT_NE(services.renderer, nullptr);
      EXPECT_NE(services.saveStorage, nullptr);
      EXPECT_NE(services.movieService, nullptr);
      EXPECT_EQ(services.timerFrequency, GameRunHooks::kFrameClockFrequency);
      EXPECT_FALSE(services.getSystemLanguage);
      return true;
    });
    pad.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
    EnterOptions(pad);
    RaiseMusicAndApply(pad, prompts);
    pad.Then([&](App& app) {
      std::vector<std::uint8_t> payload;
      app.SaveOptions(&payload);
      game::app::MemorySaveStorage signer;
      EXPECT_TRUE(game::app::BuildSaveBlock(signer, payload, expectedOptions));
      EXPECT_FLOAT_EQ(app.musicVolume, 0.8f);
      return true;
    });
    pad.Press(SDL_GAMEPAD_BUTTON_EAST, 40);  // back to the main menu
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_UP);
    auto frames = std::make_shared<int>(0);
    pad.Then([&pad, frames](App& app) {
      // A new game: accept now and then until the level's context takes over; the card's
      // first flows ask on the way.
      if (app.current == app.ingameContext) return true;
      const int f = ++*frames;
      if (f % 20 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
      if (f % 20 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
      if (f > 60 * 60) {
        ADD_FAILURE() << "never: the level";
        pad.failed = true;
      }
      return false;
    });
    pad.Until("Level1-1 playing", Playing, 60 * 60);
    pad.Then([&](App& app) {
      game::LevelData* level = app.GetCurrentLevelData();
      EXPECT_EQ(level->Name, "Level1-1");
      // The level was given all it runs with: its HUD, its managers and its dialogue display.
      EXPECT_TRUE(level->HudRef);
      EXPECT_TRUE(level->LightManagerRef);
      EXPECT_TRUE(level->TriggerManagerRef);
      EXPECT_TRUE(level->ScriptTriggersRef);
      EXPECT_TRUE(level->DialogueRef);
      game::Player* player = FirstPlayer(app);
      EXPECT_NE(player, nullptr);
      if (player != nullptr) start = player->position;
      return true;
    });
    pad.Stick(-32767);
    pad.Wait(60);
    pad.Stick(0);
    pad.Then([&](App& app) {
      if (game::Player* player = FirstPlayer(app)) moved = player->position;
      // On to the countdown level, asked for as a level's script asks for the next.
      app.GetCurrentLevelData()->PendingLevelCallback("Level4-1");
      return true;
    });
    pad.Until(
        "Level4-1 playing",
        [](App& app) {
          game::LevelData* level = app.GetCurrentLevelData();
          return Playing(app) && level != nullptr && level->Name == "Level4-1";
        },
        60 * 60);
    // Its script asks the timer native each tick whether the HUD's countdown ran out: the
    // answer is no while time is left, and yes once the timer's seconds have gone by.
    auto framesExpired = std::make_shared<int>(0);
    auto lastTime = std::make_shared<float>(-1.0f);
    pad.Then([&pad, &countdown, framesExpired, lastTime](App& app) {
      game::LevelData* level = app.GetCurrentLevelData();
      if (level == nullptr || level->Script == nullptr || level->Script->globals == 0 || !level->TimerRef) {
        ADD_FAILURE() << "the countdown level runs no script or has no timer";
        pad.failed = true;
        return true;
      }
      const game::HudTimer& timer = *level->TimerRef;
      std::uint32_t asks = 0, ranOut = 0;
      std::memcpy(&asks, script::FromVmAddr(level->Script->globals), 4);
      std::memcpy(&ranOut, script::FromVmAddr(level->Script->globals + 4), 4);
      if (timer.Running && countdown.startTime < 0.0f) countdown.startTime = timer.Time;
      if (*lastTime >= 0.0f && timer.Time < *lastTime) ++countdown.timerTicks;
      *lastTime = timer.Time;
      if (!timer.Expired) {
        if (ranOut != 0) {
          ADD_FAILURE() << "the native said the timer ran out with " << timer.Time << " s left";
          pad.failed = true;
          return true;
        }
        if (timer.Running) countdown.asksWithTimeLeft = asks;
        return false;
      }
      if (ranOut != 0) return true;
      if (++*framesExpired > 2) {
        ADD_FAILURE() << "the timer ran out and the native never said so";
        pad.failed = true;
        return true;
      }
      return false;
    });
    pad.Press(SDL_GAMEPAD_BUTTON_START, 1);
    pad.Until("the pause menu", [](App& app) { return app.pauseMenu->open && app.pauseMenu->list->active; }, 200);
    pad.Wait(12);
    for (int i = 0; i < 3; ++i) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH);
    pad.Until("the quit prompt", [](App& app) { return game::app::GetMemcardManager(app)->dialog.IsIdle(); }, 200);
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
    pad.Until("the front end again", [](App& app) { return app.current == app.frontendContext; }, 300);
    pad.Wait(30);
    EXPECT_EQ(Run(Folder(), saves.Path(), pad), 0);
    EXPECT_TRUE(pad.Finished());
  }
  EXPECT_TRUE(prompts.count(game::app::kOsConfirmOptions));
  EXPECT_TRUE(prompts.count(game::app::kOsMessagePromptSaved));
  const float dx = moved.x - start.x, dz = moved.z - start.z;
  EXPECT_GT(std::sqrt(dx * dx + dz * dz), 1.0f);  // a second of the stick held forward
  // The script's timer ran its seconds at a tick (1/60 s) a frame, and the native said no
  // while it did.
  EXPECT_NEAR(countdown.startTime, fixtures::kCountdownSeconds, 0.02f);
  EXPECT_NEAR(countdown.timerTicks, fixtures::kCountdownSeconds * 60.0f, 1.0f);
  EXPECT_GE(countdown.asksWithTimeLeft, static_cast<std::uint32_t>(countdown.timerTicks) - 1);

  // The options on disk are the block the game made of them.
  std::filesystem::path stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(saves.Path())) {
    if (entry.path().filename() == "Options.dat") stored = entry.path();
  }
  ASSERT_FALSE(stored.empty());
  ASSERT_FALSE(expectedOptions.empty());
  fixtures::TempDir scratch;
  const std::filesystem::path expectedFile = scratch / "expected.dat";
  std::ofstream(expectedFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(expectedOptions.data()), static_cast<std::streamsize>(expectedOptions.size()));
  EXPECT_EQ(Sha1sum(stored), Sha1sum(expectedFile));
  EXPECT_EQ(Sha1sum(stored).size(), 40u);

  // A second start, on the image: entering the options loads them from the card.
  ScriptedPad again;
  again.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
  EnterOptions(again);
  again.Then([](App& app) {
    EXPECT_FLOAT_EQ(app.musicVolume, 0.8f);
    return true;
  });
  EXPECT_EQ(Run(Image(), saves.Path(), again), 0);
  EXPECT_TRUE(again.Finished());
}

// No audio device: the backend runs offline and the loop renders 25 blocks of 32 sample
// frames (800 frames, one tick at 48 kHz) per tick, through the emulated hardware.
TEST_F(GameMainTest, WithoutAnAudioDeviceTheEmulatedAudioAdvancesWithTheTicks) {
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "no-such-driver");
  fixtures::TempDir saves;
  ScriptedPad pad;
  std::vector<std::uint64_t> blocks;
  std::vector<int> ticks;
  bool hardwareUp = false;
  pad.Then([&](App& app) {
    auto* sound = dynamic_cast<sound::XboxSound*>(app.sound);
    auto* backend = sound != nullptr ? dynamic_cast<SdlSoundBackend*>(sound->Engine().Backend()) : nullptr;
    if (backend == nullptr) return true;
    hardwareUp = backend->HardwareUp();
    blocks.push_back(backend->RenderStats().blocks);
    ticks.push_back(app.ticksThisFrame);  // of the frame before
    return blocks.size() >= 120;
  });
  EXPECT_EQ(Run(Folder(), saves.Path(), pad), 0);
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  EXPECT_TRUE(hardwareUp);
  ASSERT_EQ(blocks.size(), 120u);
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_EQ(ticks[i], 1) << i;
    EXPECT_EQ(blocks[i] - blocks[i - 1], 25u * static_cast<unsigned>(ticks[i])) << i;
  }
}

// A device is listed but cannot be opened (SDL's disk driver, told to write into a folder
// that does not exist): the backend goes offline as it does without a device, and the intro
// movie plays through to the front end by the ticks instead of waiting for its sound.
TEST_F(GameMainTest, AnAudioDeviceThatCannotBeOpenedLeavesTheSoundOfflineAndTheIntroEnds) {
  fixtures::TempDir saves;
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "disk");
  SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, (saves / "missing" / "out.raw").c_str());
  ScriptedPad pad;
  bool offline = false;
  pad.Then([&](App& app) {
    auto* sound = dynamic_cast<sound::XboxSound*>(app.sound);
    auto* backend = sound != nullptr ? dynamic_cast<SdlSoundBackend*>(sound->Engine().Backend()) : nullptr;
    offline = backend != nullptr && backend->IsOffline() && !backend->HasOutputStream();
    return true;
  });
  pad.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 30 * 60);
  const int code = Run(Folder(), saves.Path(), pad);
  SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(offline);
  EXPECT_TRUE(pad.Finished());
}

// A saves "folder" that is a file: the storage cannot list it. The reason is said once, the
// game plays, saving the options ends in the failure prompt, and the file is as it was.
TEST_F(GameMainTest, ASavesFolderThatCannotBeLoadedIsSaidOnceAndLeftAlone) {
  fixtures::TempDir dir;
  const std::filesystem::path blocked = dir / "saves";
  {
    std::ofstream(blocked, std::ios::binary) << "not a folder";
  }
  const std::string before = Sha1sum(blocked);
  std::set<std::uint32_t> prompts;
  ScriptedPad pad;
  pad.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
  EnterOptions(pad);
  RaiseMusicAndApply(pad, prompts);
  ::testing::internal::CaptureStderr();
  const int code = Run(Folder(), blocked, pad);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(pad.Finished());
  std::size_t count = said.rfind("saves: ", 0) == 0 ? 1 : 0;
  for (std::size_t at = said.find("\nsaves: "); at != std::string::npos; at = said.find("\nsaves: ", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << said;
  EXPECT_NE(said.find("(saving is off for this run)"), std::string::npos) << said;
  EXPECT_TRUE(prompts.count(game::app::kOsMessagePromptFailed));
  EXPECT_FALSE(prompts.count(game::app::kOsMessagePromptSaved));
  EXPECT_EQ(Sha1sum(blocked), before);
  EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
}

}  // namespace
}  // namespace zov::platform
