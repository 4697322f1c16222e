// The whole game flow through GameFlow on the flow game copy, headless: the App from Init
// through the intro to the front end, a new game into the synthetic level, the pause menu,
// quit, and back in the front end. With a renderer (offscreen GL) every screen draws; the
// build without one (ZOV_FLOW_HEADLESS) runs under the leak checker, which the GL driver's
// own allocations rule out for the other.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FrontendContext.h"
#include "app/GameFlow.h"
#include "app/HostSaveStorage.h"
#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "hud/Font.h"
#include "scene/NiSourceTexture.h"
#include "shell/App.h"
#include "shell/GamepadState.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TempDir.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#ifndef ZOV_FLOW_HEADLESS
#include "render/nixbox/NiXBoxRenderer.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"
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
    return running;
  }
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
  void PressA(int idle = 12) {
    pad.analog[input::kPadA] = 255;
    Tick();
    pad.analog[input::kPadA] = 0;
    for (int i = 0; i < idle; ++i) Tick();
  }
  bool Playing() const {
    LoadedLevel* level = app->ingameContext != nullptr ? app->ingameContext->loadedLevel : nullptr;
    Session* session = level != nullptr ? level->GetSession() : nullptr;
    return session != nullptr && session->IsPlayable();
  }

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

  // Pause, quit, yes.
  Press(0, 2);
  Press(input::kPadStart, 1);
  ASSERT_TRUE(app->pauseMenu->open);
  ASSERT_TRUE(RunUntil([&] { return app->pauseMenu->list->active; }, 120));
  for (int i = 0; i < 12; ++i) Tick();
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

}  // namespace
}  // namespace zov::game::app
