// The whole game flow through GameFlow on the flow game copy, headless: the App from Init
// through the intro to the front end, a new game into the synthetic level, the pause menu and
// its options page, quit, and back in the front end; the prompt of a damaged extras save.
// With a renderer (offscreen GL) every screen draws; the build without one
// (ZOV_FLOW_HEADLESS) runs under the leak checker, which the GL driver's own allocations rule
// out for the other.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogMenu.h"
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
#include "app/SaveStorage.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "hud/Font.h"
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
  // A pressed button of the pad's analog ones (A, B, ...) for one tick, then `idle` ticks.
  void PressAnalog(int button, int idle = 12) {
    pad.analog[button] = 255;
    Tick();
    pad.analog[button] = 0;
    for (int i = 0; i < idle; ++i) Tick();
  }
  void PressA(int idle = 12) { PressAnalog(input::kPadA, idle); }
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
  // Start in the level; the pause menu's list takes input.
  void Pause() {
    Press(0, 2);
    Press(input::kPadStart, 1);
    ASSERT_TRUE(app->pauseMenu->open);
    ASSERT_TRUE(RunUntil([&] { return app->pauseMenu->list->active; }, 120));
    for (int i = 0; i < 12; ++i) Tick();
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
  ASSERT_NO_FATAL_FAILURE(Pause());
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

// The pause menu's options page on the pause scene: every row, switch and slider found, the
// current row lit, the on/off states shown, a volume step moving its knob, and the screen
// alignment picture on the menu's own camera.
TEST_F(GameFlowTest, ThePauseMenusOptionsShowTheirRowsAndMoveTheirKnobs) {
  ASSERT_NO_FATAL_FAILURE(PlayIntoTheLevel());
  ASSERT_NO_FATAL_FAILURE(Pause());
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
