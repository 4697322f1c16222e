/*
 * Runs the real language select and attract contexts on PAL data, with the App's other contexts
 * faked, and checks preselection, pad repeat, the idle timeout and the icon rectangles. The flow
 * object creates the two contexts for the App and keeps raw pointers to them, so the tests can
 * read their fields between ticks. Input goes in through host.pad, which stays held until a test
 * clears it. The tests touch flow.real only after Init has succeeded.
 */
#include "app/LanguageSelectContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/AttractContext.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiTexturingProperty.h"
#include "shell/GamepadState.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/scene/SceneTestObjects.h"
#include "tests/shell/AppTestHost.h"

namespace zov::game::app {
namespace {

// The real language select and attract contexts on PAL data, among the App's fakes.
class LanguageFlow : public testing::FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  Context* CreateLanguageSelectContext(App* app) override { return real = new LanguageSelectContext(app); }
  Context* CreateAttractContext(App* app) override { return attractReal = new AttractContext(app); }
  LanguageSelectContext* real = nullptr;
  AttractContext* attractReal = nullptr;
};

class LanguageSelectContextTest : public ::testing::Test {
 protected:
  LanguageSelectContextTest() : host(1000000, true), flow(&host.log) { host.app->flow = &flow; }
  void Run(int n) {
    for (int i = 0; i < n; ++i) host.Tick();
  }
  testing::AppHost host;
  LanguageFlow flow;
};

TEST_F(LanguageSelectContextTest, TheCurrentLanguagePreselectsItsIconInAnyCase) {
  ASSERT_TRUE(host.Init());
  ASSERT_EQ(host.app->current, flow.real);
  ASSERT_NE(host.app->textDatabase, nullptr);
  struct Case {
    const char* language;
    // Matching ignores case, and a language without an icon falls back to 0.
    int selected;
  } cases[] = {{"german", 2}, {"GERMAN", 2}, {"Spanish", 4}, {"Klingon", 0}};
  for (const Case& c : cases) {
    host.app->textDatabase->SetLanguage(c.language);
    // Enter is what reads the current language, so each case leaves the screen and enters it
    // again.
    flow.real->Leave();
    ASSERT_TRUE(flow.real->Enter());
    EXPECT_EQ(flow.real->selected, c.selected) << c.language;
  }
}

TEST_F(LanguageSelectContextTest, HoldingLeftMovesOnceEverySixteenTicksAndAcceptGoesToTheIntro) {
  ASSERT_TRUE(host.Init());
  host.pad.buttons = input::kPadDpadLeft;
  // held for 33 ticks: moves on ticks 1, 17 and 33
  std::vector<int> selections;
  for (int tick = 1; tick <= 33; ++tick) {
    host.Tick();
    // Entry n holds the selection after tick n + 1. From 0, left wraps to 4 on tick 1, then gives
    // 3 on tick 17 and 2 on tick 33.
    selections.push_back(flow.real->selected);
  }
  EXPECT_EQ(selections[0], 4);
  EXPECT_EQ(selections[15], 4);
  EXPECT_EQ(selections[16], 3);
  EXPECT_EQ(selections[31], 3);
  EXPECT_EQ(selections[32], 2);
  host.pad = input::GamepadState{};
  Run(20);
  host.pad.analog[input::kPadA] = 255;
  host.Tick();
  host.pad = input::GamepadState{};
  EXPECT_EQ(host.app->current, flow.intro);
  // Accept stores the language of the selected icon: 2, the same index that "german" preselects
  // above.
  EXPECT_EQ(host.app->textDatabase->CurrentLanguage(), "German");
}

TEST_F(LanguageSelectContextTest, TwentyFiveSecondsIdleShowsTheAttractMovieWhichReturnsHere) {
  ASSERT_TRUE(host.Init());
  // 25 s at 60 ticks per second is 1500 ticks. The screen must still be up after 1495 and gone by
  // 1505.
  Run(25 * 60 - 5);
  EXPECT_EQ(host.app->current, flow.real);
  Run(10);
  ASSERT_EQ(host.app->current, flow.attractReal);
  ASSERT_TRUE(host.app->moviePlayer);
  host.app->moviePlayer->finished = true;  // the movie has played to its end
  Run(2);
  EXPECT_EQ(host.app->current, flow.real);
}

TEST_F(LanguageSelectContextTest, IconsAreTexturedRectanglesInARowWhoseAlphaFollowsTheSelection) {
  fixtures::FlowGameCopyOptions options;
  options.frontend = false;
  const fixtures::TestLevelFiles copy = fixtures::WriteFlowGameCopy(options);
  ni::test::RecordingRenderer renderer;
  host.app->services.renderer = &renderer;
  host.app->services.readFile = copy.MakeReader();
  ASSERT_TRUE(host.Init());
  LanguageSelectContext& screen = *flow.real;
  ASSERT_TRUE(screen.camera);
  auto shown = [&](const ni::NiScreenTexture* image) {
    const auto& list = screen.camera->screenTextures;
    return std::find_if(list.begin(), list.end(), [&](const auto& each) { return each.Get() == image; }) != list.end();
  };
  constexpr int kLefts[LanguageSelectContext::kLanguages] = {69, 169, 269, 369, 469};
  for (int i = 0; i < LanguageSelectContext::kLanguages; ++i) {
    const ni::NiScreenTexture* image = screen.icons[i].image.Get();
    ASSERT_NE(image, nullptr) << i;
    ASSERT_EQ(image->rects.size(), 1u);
    const ni::NiScreenTexture::Rect& rect = image->rects[0];
    EXPECT_EQ(rect.top, 181);
    EXPECT_EQ(rect.left, kLefts[i]);
    EXPECT_EQ(rect.width, 64);  // the icon image's size
    EXPECT_EQ(rect.height, 48);
    // Only the selected icon starts visible, at 0.2; the other four start at 0.
    EXPECT_FLOAT_EQ(rect.color.a, i == 0 ? 0.2f : 0.0f);
    ASSERT_TRUE(image->texturingProperty);
    ASSERT_GT(image->texturingProperty->maps.size(), ni::NiTexturingProperty::kBaseMap);
    EXPECT_NE(image->texturingProperty->maps[ni::NiTexturingProperty::kBaseMap].texture, nullptr);
    EXPECT_TRUE(shown(image));
  }
  host.pad.buttons = input::kPadDpadRight;
  host.Tick();
  host.pad = input::GamepadState{};
  // With the press this makes ten ticks, enough for icon 1 to rise past 0.3 while icon 0 drops
  // below its starting 0.2.
  Run(9);
  ASSERT_EQ(screen.selected, 1);
  EXPECT_FLOAT_EQ(screen.icons[1].image->rects[0].color.a, screen.icons[1].alpha);
  EXPECT_GT(screen.icons[1].alpha, 0.3f);  // rising
  EXPECT_FLOAT_EQ(screen.icons[0].image->rects[0].color.a, screen.icons[0].alpha);
  EXPECT_LT(screen.icons[0].alpha, 0.2f);  // fading

  const ni::NiScreenTexture* first = screen.icons[0].image.Get();
  // This reference keeps the camera alive across Leave, so its list can still be searched. The
  // plain pointer to the icon is only compared afterwards, not dereferenced.
  ni::NiPointer<ni::NiCamera> camera = screen.camera;
  screen.Leave();
  EXPECT_FALSE(std::find_if(camera->screenTextures.begin(), camera->screenTextures.end(),
                            [&](const auto& each) { return each.Get() == first; }) != camera->screenTextures.end());
  EXPECT_EQ(screen.icons[0].image, nullptr);
  // The renderer is a local of this test and dies before the host does, so the host must not keep
  // its address.
  host.app->services.renderer = nullptr;
}

}  // namespace
}  // namespace zov::game::app
