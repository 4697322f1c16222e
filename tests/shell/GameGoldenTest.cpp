// What a player sees: the program in process on the synthetic game copy, one run per window
// configuration, with the frame clock and a scripted gamepad. At fixed points of the run the
// presented picture (the window's back buffer after the present) is kept; after the run each
// is compared with its stored image.
#include "app/BreakdownScreen.h"
#include "app/FlowStateIds.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FrontendSceneContext.h"
#include "app/IntroContext.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "characters/CharacterDef.h"
#include "hud/Hud.h"
#include "platform/d3d11/D3D11.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenTexture.h"
#include "shell/LogicalScreen.h"
#include "shell/GameMain.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/ScreenPlacement.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/PresentedFrame.h"
#include "tests/shell/ScriptedPad.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zov::platform {
namespace {

using game::app::App;
using testing::FirstPlayer;
using testing::Frontend;
using testing::OpenPrompt;
using testing::Playing;
using testing::Presented;
using testing::ScriptedPad;

// llvmpipe rounds a channel by one now and then; a wrong colour or place is far off that.
constexpr int kTolerance = 2;
const fixtures::GoldenImageSet kGoldens{ZOV_SHELL_GOLDEN_DIR, ZOV_SHELL_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

struct Configuration {
  const char* name;
  std::vector<std::string> options;
  int logicalWidth;  // of the screen the game lays out: 640, wider with a wider aspect
};

game::app::IntroContext* Intro(App& app) { return dynamic_cast<game::app::IntroContext*>(app.introContext); }

game::Session* LevelSession(App& app) {
  game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  return level != nullptr ? level->GetSession() : nullptr;
}

// The program on the copy in `copy`, windowed, with its saves in `saves` and the further
// options; returns its exit code.
int RunProgram(const std::filesystem::path& copy, const fixtures::TempDir& saves,
               const std::vector<std::string>& options, ScriptedPad& pad) {
  std::vector<std::string> args = {"zov_game", copy.string(), "--windowed", "--saves", saves.Path().string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunGame(static_cast<int>(args.size()), argv.data(), pad.Hooks());
}

// A now and then (a new game from the main menu, once past the intro) until the level's
// loading screen is up.
void PressAUntilLoadingScreen(ScriptedPad& pad) {
  pad.Then([&pad](App& app) {
    game::Session* session = LevelSession(app);
    if (session != nullptr && session->LoadingScreenUp()) return true;
    if (app.frameIndex % 20 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    if (app.frameIndex % 20 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    return false;
  });
}

// Presses A through the movies that play while `playing` holds (one frame down, three up,
// while a movie runs), until `done`; a press only ever lands on a running movie, so none
// reaches the screen after it.
void PressThroughMovies(ScriptedPad& pad, const char* what, std::function<bool(App&)> playing,
                        std::function<bool(App&)> done, int limit) {
  auto frames = std::make_shared<int>(0);
  auto down = std::make_shared<bool>(false);
  pad.Then([&pad, what, playing, done, limit, frames, down](App& app) {
    if (*down) {
      pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
      *down = false;
    }
    if (done(app)) return true;
    if (++*frames > limit) {
      ADD_FAILURE() << "never: " << what;
      pad.failed = true;
      return false;
    }
    if (*frames % 4 == 0 && app.IsMoviePlaying() && playing(app)) {
      pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
      *down = true;
    }
    return false;
  });
}

// The memory-card prompt `stateId` is up and waits for an answer.
bool PromptIs(App& app, std::uint32_t stateId) {
  const game::app::DialogState* prompt = OpenPrompt(app);
  return prompt != nullptr && prompt->stateId == stateId;
}

bool TitleAtFullStrength(App& app) {
  game::Session* session = LevelSession(app);
  return session != nullptr && session->fader.up && session->fader.alpha >= 1.0f;
}

// From "Level1-1" playing: the Player walks forward over the cash, with the level's sound
// replaced by `sound` meanwhile; `cashSound` is the sample of the Player's cash event (118).
void WalkIntoLevel(ScriptedPad& pad, fixtures::RecordingGameSound& sound, std::uint32_t& cashSound) {
  auto shipped = std::make_shared<sound::GameSound*>(nullptr);
  pad.Until("Level1-1 playing", Playing, 60 * 60);
  pad.Then([shipped, &sound](App& app) {
    *shipped = std::exchange(app.GetCurrentLevelData()->Sound, &sound);
    return true;
  });
  pad.Stick(-32767);
  pad.Wait(20);
  pad.Stick(0);
  pad.Wait(15);
  pad.Then([shipped, &cashSound](App& app) {
    app.GetCurrentLevelData()->Sound = *shipped;
    game::Player* player = FirstPlayer(app);
    EXPECT_NE(player, nullptr);
    if (player == nullptr) return true;
    for (const game::CharacterDef::SoundEvent& event : player->characterDef->soundEvents) {
      if (event.eventId == 118) cashSound = event.sound;
    }
    return true;
  });
}

// Frames from the logo movie's start to its capture: its fourth picture of eight shows.
constexpr int kLogoMovieFrames = 3;

// Where the lamp lights the wall in front of it in "Level1-1" at 640 x 480 after the walk:
// x0, y0, x1, y1.
constexpr std::uint32_t kLampWall[4] = {250, 180, 330, 250};

// Two colours more than 40 apart in some channel.
bool FarApart(std::uint32_t p, std::uint32_t q) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(static_cast<int>(p >> (8 * c) & 0xFF) - static_cast<int>(q >> (8 * c) & 0xFF)) > 40) return true;
  }
  return false;
}

// The share of texels in the box (x0, y0)-(x1, y1) of two images of one size whose colour
// differs by more than 40 in some channel.
double ShareDiffering(const render::test::RgbaImage& a, const render::test::RgbaImage& b, std::uint32_t x0,
                      std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  if (a.width != b.width || a.height != b.height || a.texels.size() != b.texels.size() || x1 > a.width ||
      y1 > a.height || x1 <= x0 || y1 <= y0) {
    return -1.0;
  }
  std::uint32_t differing = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (FarApart(a.texels[y * a.width + x], b.texels[y * b.width + x])) ++differing;
    }
  }
  return static_cast<double>(differing) / ((x1 - x0) * (y1 - y0));
}

// The share of texels in the box whose colour is more than 40 from `colour` in some channel.
double ShareNotOfColour(const render::test::RgbaImage& image, std::uint32_t colour, std::uint32_t x0,
                        std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  render::test::RgbaImage flat = image;
  std::fill(flat.texels.begin(), flat.texels.end(), colour);
  return ShareDiffering(image, flat, x0, y0, x1, y1);
}

// The mean of red, green and blue over the box (x0, y0)-(x1, y1).
double Brightness(const render::test::RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                  std::uint32_t y1) {
  double sum = 0.0;
  for (std::uint32_t y = y0; y < y1 && y < image.height; ++y) {
    for (std::uint32_t x = x0; x < x1 && x < image.width; ++x) {
      const std::uint32_t p = image.texels[y * image.width + x];
      sum += static_cast<double>((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3.0;
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

// A piece of the 640 x 480 screen in one of the run's pictures, and the edge it keeps on a
// wider logical screen: x0, y0, x1, y1 inside its edges.
struct ScreenPiece {
  const char* shot;
  const char* what;
  std::uint32_t x0, y0, x1, y1;
  std::uint8_t anchor;
};
constexpr ScreenPiece kScreenPieces[] = {
    {"level", "the portrait's backdrop and the health gauge", 39, 52, 142, 155, game::app::kAnchorLeft},
    {"level", "the lives icon", 52, 159, 108, 214, game::app::kAnchorLeft},
    {"level", "the cash icon", 512, 367, 593, 403, game::app::kAnchorRight},
    {"pause-menu", "the pause menu's headline, items and labels", 140, 55, 500, 410, game::app::kAnchorCentre},
};

// The share of the piece's texels in `stored` (a 640 x 480 picture) whose place in `shown`
// differs from them by more than 40 in a channel. `shown` is a window of any size showing a
// logical screen `logicalWidth` wide; the piece moves with its anchor.
double SharePlacedWrong(const render::test::RgbaImage& stored, const render::test::RgbaImage& shown,
                        int logicalWidth, const ScreenPiece& piece) {
  if (stored.width != 640 || stored.height != 480 || shown.width == 0 || shown.height == 0) return -1.0;
  const fixtures::ScreenPlacement place = fixtures::PlaceLogicalScreen(shown.width, shown.height, logicalWidth);
  const int shift = fixtures::AnchorShift(piece.anchor, logicalWidth);
  std::uint32_t wrong = 0;
  for (std::uint32_t y = piece.y0; y < piece.y1; ++y) {
    for (std::uint32_t x = piece.x0; x < piece.x1; ++x) {
      const double wx = place.left + (x + shift + 0.5) * place.scaleX, wy = place.top + (y + 0.5) * place.scaleY;
      const auto sx = static_cast<std::uint32_t>(std::clamp(wx, 0.0, shown.width - 1.0));
      const auto sy = static_cast<std::uint32_t>(std::clamp(wy, 0.0, shown.height - 1.0));
      if (FarApart(stored.texels[y * 640 + x], shown.texels[sy * shown.width + sx])) ++wrong;
    }
  }
  return static_cast<double>(wrong) / ((piece.x1 - piece.x0) * (piece.y1 - piece.y0));
}

// SDL for a whole run, without a display or a sound device: with no device the sound
// hardware is rendered by the ticks, so that the sound, as the pictures and the movies, keeps
// the frame clock's time (a movie's last frames wait for its sound).
bool StartRunSdl() {
  if (!zov::testing::StartHeadlessSdl()) return false;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "none");
  return true;
}

class GameGoldenTest : public ::testing::TestWithParam<Configuration> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(StartRunSdl());
    copyDir = new fixtures::TempDir;
    ASSERT_TRUE(fixtures::WriteTestGameCopyTo(*copyDir / "copy"));
  }
  static void TearDownTestSuite() {
    delete copyDir;
    copyDir = nullptr;
  }

  static fixtures::TempDir* copyDir;
};

fixtures::TempDir* GameGoldenTest::copyDir = nullptr;

// Through the intro, the front end's main menu and options (with the prompt that asks to
// save them and the one that says they are saved), Load game with no save, a new game's
// loading screen and title into "Level1-1", a walk, the pause menu and its quit prompt.
TEST_P(GameGoldenTest, WhatThePlayerSees) {
  const Configuration& configuration = GetParam();
  fixtures::TempDir saves;
  std::vector<std::pair<std::string, render::test::RgbaImage>> shots;
  ScriptedPad pad;
  const auto shoot = [&pad, &shots](const std::string& name) {
    pad.Then([&shots, name](App& app) {
      shots.emplace_back(name, Presented(app));
      return true;
    });
  };


  pad.Until("the legal screen", [](App& app) { return Intro(app) != nullptr && Intro(app)->state == 1; }, 200);
  pad.Wait(30);
  shoot("legal");
  pad.Until("the logo movie", [](App& app) { return app.IsMoviePlaying(); }, 600);
  // The movie keeps the frame clock's time: its column has moved on from the first picture.
  pad.Wait(kLogoMovieFrames);
  shoot("logo-movie");
  // The rest of the logo movies show nothing that is kept.
  PressThroughMovies(
      pad, "the splash", [](App& app) { return Intro(app)->state >= 2 && Intro(app)->state <= 4; },
      [](App& app) { return Intro(app)->state == 5; }, 3000);
  pad.Wait(30);
  shoot("splash");
  pad.Wait(70);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);  // past its shortest time
  pad.Until("the front end's preload", [](App& app) { return Intro(app)->state == 7; }, 600);
  shoot("frontend-loading");
  // Past the preload, the intro movie is pressed through as well.
  PressThroughMovies(
      pad, "the front end", [](App& app) { return Intro(app) != nullptr && Intro(app)->state == 6; },
      [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
  pad.Wait(60);
  shoot("main-menu");

  // The options panel.
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
  pad.Until(
      "the options panel",
      [](App& app) {
        auto* front = Frontend(app);
        return front->currentMenu == game::app::FrontendSceneContext::Menu::kOptions && front->optionsPanel->active;
      },
      3000);
  pad.Wait(40);
  shoot("options-panel");
  // Music one step up, then Apply: the prompt asks whether to save the options.
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
  for (int i = 0; i < 6; ++i) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 2);
  pad.Until("the prompt to save the options", [](App& app) { return OpenPrompt(app) != nullptr; }, 600);
  pad.Wait(45);
  shoot("memcard-prompt");
  // The prompts a new player meets, kept in one window configuration: yes, save the options,
  // and they are saved; then Load game with no save. The other configurations save the options
  // as well and go on to a new game from the main menu.
  const bool promptShots = std::string(configuration.name) == "640x480";
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH);
  if (promptShots) {
    pad.Until("the options saved", [](App& app) { return PromptIs(app, game::app::kOsMessagePromptSaved); }, 600);
    pad.Wait(45);
    shoot("options-saved-prompt");
  }
  pad.Then([&pad](App& app) {
    if (!Frontend(app)->optionsPanel->saving) return true;
    if (OpenPrompt(app) != nullptr && app.frameIndex % 30 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    if (app.frameIndex % 30 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    return false;
  });
  pad.Press(SDL_GAMEPAD_BUTTON_EAST, 40);  // back to the main menu
  if (promptShots) {
    pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
    pad.Until("the prompt that no save was found",
              [](App& app) { return PromptIs(app, game::app::kLNoGamesFoundPrompt); }, 600);
    pad.Wait(45);
    shoot("no-saves-prompt");
    pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
  }
  pad.Until(
      "the main menu again",
      [](App& app) {
        return !game::app::GetMemcardManager(app)->active &&
               Frontend(app)->currentMenu == game::app::FrontendSceneContext::Menu::kMain;
      },
      600);
  pad.Wait(20);
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_UP);
  if (promptShots) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_UP);

  // A new game: A now and then until the level's loading screen is up.
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
  PressAUntilLoadingScreen(pad);
  pad.Wait(10);
  shoot("loading-screen");
  pad.Until("the title at full strength", TitleAtFullStrength, 60 * 60);
  shoot("title");
  fixtures::RecordingGameSound levelSound;
  std::uint32_t cashSound = 0;
  WalkIntoLevel(pad, levelSound, cashSound);
  shoot("level");
  // The level a moment later without its HUD: every element hidden, its pieces dark in the
  // level camera's overlay camera; then all comes back, without the glow and the pulses the
  // hide cut short.
  render::test::RgbaImage withoutHud;
  pad.Then([](App& app) {
    game::LevelData* level = app.GetCurrentLevelData();
    EXPECT_TRUE(level->HudRef);
    if (level->HudRef) level->HudRef->ShowAll(false);  // as the script's hide command does
    return true;
  });
  pad.Wait(2);
  pad.Then([&withoutHud](App& app) {
    withoutHud = Presented(app);
    game::LevelData* level = app.GetCurrentLevelData();
    if (level->HudRef) level->HudRef->ShowAll(true);
    return true;
  });
  pad.Press(SDL_GAMEPAD_BUTTON_START, 1);
  pad.Until("the pause menu", [](App& app) { return app.pauseMenu->open && app.pauseMenu->list->active; }, 200);
  pad.Wait(30);
  shoot("pause-menu");
  for (int i = 0; i < 3; ++i) pad.Press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH);
  pad.Until("the quit prompt", [](App& app) { return game::app::GetMemcardManager(app)->dialog.IsIdle(); }, 300);
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_LEFT, 40);
  shoot("quit-prompt");

  EXPECT_EQ(RunProgram(*copyDir / "copy", saves, configuration.options, pad), 0);
  EXPECT_TRUE(pad.Finished()) << "stopped at step " << pad.StepIndex() << " after " << pad.frames << " frames";

  for (const auto& [name, image] : shots) {
    kGoldens.Expect(std::string(configuration.name) + "-" + name + ".png", image);
  }

  // The HUD's and the pause menu's pieces land where they land on 640 x 480, scaled into the
  // window, the anchored ones at their edge of a wider screen.
  for (const ScreenPiece& piece : kScreenPieces) {
    const auto shot = std::find_if(shots.begin(), shots.end(), [&piece](const auto& s) { return s.first == piece.shot; });
    ASSERT_NE(shot, shots.end()) << piece.shot;
    render::test::RgbaImage stored;
    std::string error;
    ASSERT_TRUE(render::test::ReadPng(std::string(ZOV_SHELL_GOLDEN_DIR "/640x480-") + piece.shot + ".png", stored, error))
        << error;
    EXPECT_LT(SharePlacedWrong(stored, shot->second, configuration.logicalWidth, piece), 0.05)
        << piece.what << " in " << configuration.name;
  }

  // Walking onto the cash played its event through the level's sound.
  EXPECT_NE(cashSound, 0u);
  EXPECT_NE(std::find(levelSound.log.begin(), levelSound.log.end(), "play at " + std::to_string(cashSound)),
            levelSound.log.end());
  // The HUD's health gauge (64 x 64 at (77, 88) of the 640 x 480 screen) shows full health:
  // its texture lit by the gauge's colour, yellow-green.
  if (std::string(configuration.name) == "640x480") {
    const auto level = std::find_if(shots.begin(), shots.end(), [](const auto& shot) { return shot.first == "level"; });
    ASSERT_NE(level, shots.end());
    EXPECT_LT(ShareNotOfColour(level->second, 0xFF00FFB2u, 79, 90, 139, 150), 0.02);
    // Without the HUD the gauge is gone: the level's sky stands there.
    EXPECT_GT(ShareDiffering(level->second, withoutHud, 79, 90, 139, 150), 0.98);
    // The coin at (9, 0, -5), left of the Player, shows gold.
    EXPECT_LT(ShareNotOfColour(level->second, 0xFF1AA0CCu, 212, 294, 236, 312), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GameGoldenTest,
    ::testing::Values(Configuration{"640x480", {"--size", "640x480"}, 640},
                      Configuration{"1280x720-4x3", {"--size", "1280x720", "--aspect", "4:3"}, 640},
                      Configuration{"1280x720-16x9", {"--size", "1280x720", "--aspect", "16:9"}, 854},
                      Configuration{"scale2", {"--size", "640x480", "--render-scale", "2"}, 640}),
    [](const ::testing::TestParamInfo<Configuration>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// The same walk on a copy without the level's title entry and without the lamp: the fader
// shows the title image but no name where the stored title shows "Landing", and the wall in
// front of the lamp is darker than in the stored picture of the level.
TEST(GameLevelVariantTest, TheTitleTextAndTheLampShowAgainstTheWholeCopy) {
  ASSERT_TRUE(StartRunSdl());
  fixtures::TempDir copyDir, saves;
  fixtures::TestGameCopyOptions options;
  options.flow.levelTitle = false;
  options.flow.level.lamp = false;
  ASSERT_TRUE(fixtures::WriteTestGameCopyTo(copyDir / "copy", options));

  ScriptedPad pad;
  render::test::RgbaImage title, level;
  // A now and then: past the intro, then a new game from the main menu.
  PressAUntilLoadingScreen(pad);
  pad.Until("the title at full strength", TitleAtFullStrength, 60 * 60);
  pad.Then([&title](App& app) {
    title = Presented(app);
    return true;
  });
  fixtures::RecordingGameSound levelSound;
  std::uint32_t cashSound = 0;
  WalkIntoLevel(pad, levelSound, cashSound);
  pad.Then([&level](App& app) {
    level = Presented(app);
    return true;
  });

  EXPECT_EQ(RunProgram(copyDir / "copy", saves, {"--size", "640x480"}, pad), 0);
  ASSERT_TRUE(pad.Finished()) << "stopped at step " << pad.StepIndex() << " after " << pad.frames << " frames";

  render::test::RgbaImage storedTitle, storedLevel;
  std::string error;
  ASSERT_TRUE(render::test::ReadPng(ZOV_SHELL_GOLDEN_DIR "/640x480-title.png", storedTitle, error)) << error;
  ASSERT_TRUE(render::test::ReadPng(ZOV_SHELL_GOLDEN_DIR "/640x480-level.png", storedLevel, error)) << error;
  // "Landing" stands in the box around (320, 355); the title image above it is the same.
  EXPECT_GT(ShareDiffering(storedTitle, title, 250, 330, 390, 380), 0.1);
  EXPECT_LT(ShareDiffering(storedTitle, title, 285, 180, 355, 220), 0.02);
  // The wall's face left of the middle, nearest the lamp.
  EXPECT_GT(Brightness(storedLevel, kLampWall[0], kLampWall[1], kLampWall[2], kLampWall[3]),
            Brightness(level, kLampWall[0], kLampWall[1], kLampWall[2], kLampWall[3]) + 10.0);
}

// A new game on a copy whose "Level1-1" ends by its script a few seconds in, after a walk over
// the cash: the end-of-level screen, once its panels have risen into place, with the level's
// figures, the hero's comment and the choices, save highlighted.
TEST(GameLevelEndTest, TheEndOfLevelScreen) {
  ASSERT_TRUE(StartRunSdl());
  fixtures::TempDir copyDir, saves;
  fixtures::TestGameCopyOptions options;
  options.flow.level.replaceFiles["scripts\\Level1-1.Zul"] = fixtures::LevelEndScript(3.0f, "Level2-1");
  ASSERT_TRUE(fixtures::WriteTestGameCopyTo(copyDir / "copy", options));

  ScriptedPad pad;
  render::test::RgbaImage shown;
  PressAUntilLoadingScreen(pad);
  pad.Until("Level1-1 playing", Playing, 60 * 60);
  pad.Stick(-32767);
  pad.Wait(20);
  pad.Stick(0);
  pad.Until("the end-of-level screen taking input",
            [](App& app) { return app.breakdownScreen && app.breakdownScreen->visible && app.breakdownScreen->current == nullptr; },
            60 * 60);
  pad.Wait(10);
  pad.Then([&shown](App& app) {
    shown = Presented(app);
    return true;
  });

  EXPECT_EQ(RunProgram(copyDir / "copy", saves, {"--size", "640x480"}, pad), 0);
  ASSERT_TRUE(pad.Finished()) << "stopped at step " << pad.StepIndex() << " after " << pad.frames << " frames";
  kGoldens.Expect("640x480-end-of-level.png", shown);
}

TEST(GameGoldenManifestTest, EveryImageIsListed) { kGoldens.ExpectManifestMatchesImages(); }

}  // namespace
}  // namespace zov::platform
