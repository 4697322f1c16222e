// What a player sees: the program in process on the synthetic game copy, one run per window
// configuration, with the frame clock and a scripted gamepad. At fixed points of the run the
// presented picture (the window's back buffer after the present) is kept; after the run each
// is compared with its stored image.
#include "app/FrontendOptionsPanel.h"
#include "app/FrontendSceneContext.h"
#include "app/IntroContext.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "platform/d3d11/D3D11.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "shell/GameMain.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/ScriptedPad.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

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
using testing::ScriptedPad;

// llvmpipe rounds a channel by one now and then; a wrong colour or place is far off that.
constexpr int kTolerance = 2;
const fixtures::GoldenImageSet kGoldens{ZOV_SHELL_GOLDEN_DIR, ZOV_SHELL_GOLDEN_ACTUAL_DIR,
                                        fixtures::GoldenImageSet::Manifest::kNameSizeSha1, kTolerance};

struct Configuration {
  const char* name;
  std::vector<std::string> options;
};

// The picture in the window: buffer 0 of the swap chain, which keeps what was presented.
render::test::RgbaImage Presented(App& app) {
  auto* renderer = static_cast<render::nixbox::NiXBoxRenderer*>(app.services.renderer);
  auto* device = renderer != nullptr ? dynamic_cast<render::xd3d::D3D11Device*>(renderer->GetDevice()) : nullptr;
  if (device == nullptr || device->GetSwapChain() == nullptr) return {};
  platform::d3d11::ID3D11Texture2D* buffer = nullptr;
  if (device->GetSwapChain()->GetBuffer(0, &buffer) != 0 || buffer == nullptr) return {};
  platform::d3d11::D3D11_TEXTURE2D_DESC desc{};
  buffer->GetDesc(&desc);
  render::test::RgbaImage image{desc.Width, desc.Height,
                                render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), buffer)};
  buffer->Release();
  return image;
}

game::app::IntroContext* Intro(App& app) { return dynamic_cast<game::app::IntroContext*>(app.introContext); }

game::Session* LevelSession(App& app) {
  game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  return level != nullptr ? level->GetSession() : nullptr;
}

class GameGoldenTest : public ::testing::TestWithParam<Configuration> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zov::testing::StartHeadlessSdl());
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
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
// save them), a new game's loading screen and title into "Level1-1", a walk, the pause menu
// and its quit prompt.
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
  pad.Wait(10);
  pad.Until("the splash", [](App& app) { return Intro(app)->state == 5; }, 3000);
  pad.Wait(30);
  shoot("splash");
  pad.Wait(70);
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);  // past its shortest time
  pad.Until("the front end's preload", [](App& app) { return Intro(app)->state == 7; }, 600);
  shoot("frontend-loading");
  pad.Until("the front end", [](App& app) { return app.current == app.frontendContext; }, 20 * 60);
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
  pad.Then([&pad](App& app) {
    if (!Frontend(app)->optionsPanel->saving) return true;
    if (OpenPrompt(app) != nullptr && app.frameIndex % 30 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    if (app.frameIndex % 30 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    return false;
  });
  pad.Press(SDL_GAMEPAD_BUTTON_EAST, 40);  // back to the main menu
  pad.Press(SDL_GAMEPAD_BUTTON_DPAD_UP);

  // A new game: A now and then until the level's loading screen is up.
  pad.Press(SDL_GAMEPAD_BUTTON_SOUTH, 0);
  pad.Then([&pad](App& app) {
    game::Session* session = LevelSession(app);
    if (session != nullptr && session->LoadingScreenUp()) return true;
    if (app.frameIndex % 20 == 0) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    if (app.frameIndex % 20 == 1) pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    return false;
  });
  pad.Wait(10);
  shoot("loading-screen");
  pad.Until(
      "the title at full strength",
      [](App& app) {
        game::Session* session = LevelSession(app);
        return session != nullptr && session->fader.up && session->fader.alpha >= 1.0f;
      },
      60 * 60);
  shoot("title");
  pad.Until("Level1-1 playing", Playing, 60 * 60);
  pad.Stick(-32767);
  pad.Wait(45);
  pad.Stick(0);
  pad.Wait(15);
  pad.Then([](App& app) {
    EXPECT_NE(FirstPlayer(app), nullptr);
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

  std::vector<std::string> args = {"zov_game", (*copyDir / "copy").string(), "--windowed", "--saves",
                                   saves.Path().string()};
  args.insert(args.end(), configuration.options.begin(), configuration.options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(RunGame(static_cast<int>(args.size()), argv.data(), pad.Hooks()), 0);
  EXPECT_TRUE(pad.Finished()) << "stopped at step " << pad.StepIndex() << " after " << pad.frames << " frames";

  for (const auto& [name, image] : shots) {
    kGoldens.Expect(std::string(configuration.name) + "-" + name + ".png", image);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GameGoldenTest,
    ::testing::Values(Configuration{"640x480", {"--size", "640x480"}},
                      Configuration{"1280x720-4x3", {"--size", "1280x720", "--aspect", "4:3"}},
                      Configuration{"1280x720-16x9", {"--size", "1280x720", "--aspect", "16:9"}},
                      Configuration{"scale2", {"--size", "1280x960", "--render-scale", "2"}}),
    [](const ::testing::TestParamInfo<Configuration>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(GameGoldenManifestTest, EveryImageIsListed) { kGoldens.ExpectManifestMatchesImages(); }

}  // namespace
}  // namespace zov::platform
