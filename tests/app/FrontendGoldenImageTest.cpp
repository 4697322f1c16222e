// The front end of the flow game copy drawn on the Direct3D 11 device, frame by frame as the
// App runs it, read back and compared with its stored images in golden/: the extras list and
// the options page, opened through the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/FrontendExtrasList.h"
#include "app/FrontendMainMenu.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FrontendSceneContext.h"
#include "app/MemcardManager.h"
#include "app/MemorySaveStorage.h"
#include "app/MenuMode.h"
#include "app/MusicList.h"
#include "app/ThumbGrid.h"
#include "hud/Font.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiSwitchNode.h"
#include "shell/GamepadState.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"
#include "tests/shell/AppTestHost.h"

namespace zov::game::app {
namespace {

const fixtures::GoldenImageSet& FrontendGoldens() {
  static const fixtures::GoldenImageSet set(ZOV_APP_GOLDEN_DIR, ZOV_APP_GOLDEN_ACTUAL_DIR,
                                            fixtures::GoldenImageSet::Manifest::kNameSizeSha1, 2);
  return set;
}

// The real front end and memory-card manager among the App's fakes.
class FrontendGoldenFlow : public testing::FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  FrontendContext* CreateFrontendContext(App* app) override { return real = new FrontendSceneContext(app); }
  MemcardManagerBase* CreateMemcardManager(App* app) override { return new MemcardManager(*app); }
  FrontendSceneContext* real = nullptr;
};

TEST(FrontendGoldenImageTest, TheExtrasAndTheOptionsPage) {
  render::test::LoadRenderXbe();
  fixtures::GoldenImageTarget target;
  std::string error;
  ASSERT_TRUE(target.Open(640, 480, error)) << error;
  // The memory-card flows have not run, as in a fresh process: the first choices run them.
  MenuMode = 0;
  OptionsLoadState = ExtrasLoadState = BootCheckState = 0;
  {
    const fixtures::TestLevelFiles copy = fixtures::WriteFlowGameCopy();
    const fixtures::TestLevelFiles::Reader reader = copy.MakeReader();
    testing::Log log;
    FrontendGoldenFlow flow(&log);
    testing::FakeSound sound(&log);
    MemorySaveStorage storage;
    storage.SetFileReader(reader);
    input::GamepadState pad{};
    Font::Registry().clear();
    Font::LoadDefault(reader);
    AppServices services;
    services.readFile = reader;
    services.sound = &sound;
    services.saveStorage = &storage;
    services.renderer = &target.Renderer();
    services.timerFrequency = 1000000;
    services.getPadState = [&pad](unsigned index) { return index == 0 ? &pad : nullptr; };
    auto app = std::make_unique<App>(std::move(services));
    app->flow = &flow;
    ASSERT_TRUE(app->Init(nullptr));
    double clock = 0.0;
    const auto tick = [&] {
      clock += 1000000.0 / 60.0;
      app->elapsed = static_cast<std::int64_t>(clock + 0.5);
      ++app->frameIndex;
      target.Renderer().BeginFrame();
      app->Frame();
      target.Renderer().EndFrame();
    };
    const auto run = [&](int ticks) {
      for (int i = 0; i < ticks; ++i) tick();
    };
    const auto press = [&](std::uint16_t buttons, int analog) {
      pad.buttons = buttons;
      if (analog >= 0) pad.analog[analog] = 255;
      tick();
      pad = input::GamepadState{};
      run(12);
    };
    app->RequestContext("Frontend");
    flow.intro->running = false;
    FrontendSceneContext* front = flow.real;
    ASSERT_NE(front, nullptr);
    for (int i = 0; i < 300 && !front->started; ++i) tick();
    ASSERT_TRUE(front->started);
    run(60);  // the fade from black and the input lock are over
    MemcardManager* manager = GetMemcardManager(*app);

    // Extras (up from the new game): the list with the movies lit.
    press(input::kPadDpadUp, -1);
    ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kExtras);
    press(0, input::kPadA);
    FrontendExtrasList& extras = *front->extrasList;
    for (int i = 0; i < 600 && !(extras.active && !manager->active); ++i) tick();
    ASSERT_TRUE(extras.active);
    run(10);
    EXPECT_EQ(extras.items[FrontendExtrasList::kMovies]->childIndex, 1);
    FrontendGoldens().Expect("frontend-extras.png", target);

    // Each item opens its screen on the copy's own extras. `item` from the movies, then A:
    // the screen, once its enter animation has run.
    const auto open = [&](int item, ExtrasMenu& screen) {
      while (extras.selection != item) press(input::kPadDpadDown, -1);
      press(0, input::kPadA);
      for (int i = 0; i < 120 && !(screen.visible && screen.current == nullptr); ++i) tick();
      ASSERT_TRUE(screen.visible);
      run(10);
    };
    // The screen's leave animation, back to the list.
    const auto leave = [&](ExtrasMenu& screen) {
      press(0, input::kPadB);
      for (int i = 0; i < 120 && screen.visible; ++i) tick();
      ASSERT_FALSE(screen.visible);
      run(10);
    };
    ThumbGrid& grid = *front->thumbGrid;
    MusicList& music = *front->musicList;
    // The movies: the opening movie lit with the movies' icon, the credits locked; the first
    // plays the copy's movie.
    ASSERT_NO_FATAL_FAILURE(open(FrontendExtrasList::kMovies, grid));
    ASSERT_EQ(grid.entries.size(), 2u);
    FrontendGoldens().Expect("frontend-extras-movies.png", target);
    press(0, input::kPadA);
    EXPECT_TRUE(grid.movie);
    EXPECT_NE(std::find(log.begin(), log.end(), "movie open Intro-NTSC"), log.end());
    run(90);  // the cool-down before a press stops it
    press(0, input::kPadB);
    EXPECT_FALSE(grid.movie);
    run(90);
    ASSERT_NO_FATAL_FAILURE(leave(grid));
    // The music list: the front end's theme, the one track open from the start.
    ASSERT_NO_FATAL_FAILURE(open(FrontendExtrasList::kMusic, music));
    ASSERT_EQ(music.entries.size(), 1u);
    FrontendGoldens().Expect("frontend-extras-music.png", target);
    ASSERT_NO_FATAL_FAILURE(leave(music));
    // The gallery: the harbour sketch lit, the landing sketch locked; A shows the sketch.
    ASSERT_NO_FATAL_FAILURE(open(FrontendExtrasList::kGallery, grid));
    ASSERT_EQ(grid.entries.size(), 2u);
    FrontendGoldens().Expect("frontend-extras-gallery.png", target);
    press(0, input::kPadA);
    ASSERT_NE(grid.viewer, nullptr);
    run(30);
    FrontendGoldens().Expect("frontend-extras-picture.png", target);
    run(90);
    press(0, input::kPadB);
    EXPECT_EQ(grid.viewer, nullptr);
    ASSERT_NO_FATAL_FAILURE(leave(grid));

    // Back to the main menu, up twice to the options: the page with its first row lit, the
    // knobs at the App's three quarters, vibration on and the second switch off.
    press(0, input::kPadB);
    for (int i = 0; i < 120 && !front->ownMainMenu->active; ++i) tick();
    ASSERT_TRUE(front->ownMainMenu->active);
    press(input::kPadDpadUp, -1);
    press(input::kPadDpadUp, -1);
    ASSERT_EQ(front->ownMainMenu->selection, FrontendMainMenu::kOptions);
    press(0, input::kPadA);
    FrontendOptionsPanel& options = *front->optionsPanel;
    for (int i = 0; i < 600 && !(options.active && !options.appearing); ++i) tick();
    ASSERT_TRUE(options.active);
    run(10);
    ASSERT_EQ(app->musicVolume, 0.75f);
    ASSERT_TRUE(app->vibration);
    ASSERT_FALSE(app->flag3);
    FrontendGoldens().Expect("frontend-options.png", target);

    // Down and Right: the music row lit, its knob a step further.
    press(input::kPadDpadDown, -1);
    press(input::kPadDpadRight, -1);
    EXPECT_NEAR(app->musicVolume, 0.8f, 1e-5f);
    FrontendGoldens().Expect("frontend-options-down-right.png", target);

    app.reset();
    Font::Registry().clear();
  }
  target.Close();
}

}  // namespace
}  // namespace zov::game::app
