#include "app/LanguageSelectContext.h"

#include <gtest/gtest.h>

#include "app/AttractContext.h"
#include "gamedata/TextDatabase.h"
#include "shell/GamepadState.h"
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
    int selected;
  } cases[] = {{"german", 2}, {"GERMAN", 2}, {"Spanish", 4}, {"Klingon", 0}};
  for (const Case& c : cases) {
    host.app->textDatabase->SetLanguage(c.language);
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
  EXPECT_EQ(host.app->textDatabase->CurrentLanguage(), "German");
}

TEST_F(LanguageSelectContextTest, TwentyFiveSecondsIdleShowsTheAttractMovieWhichReturnsHere) {
  ASSERT_TRUE(host.Init());
  Run(25 * 60 - 5);
  EXPECT_EQ(host.app->current, flow.real);
  Run(10);
  ASSERT_EQ(host.app->current, flow.attractReal);
  ASSERT_TRUE(host.app->moviePlayer);
  host.app->moviePlayer->finished = true;
  Run(2);
  EXPECT_EQ(host.app->current, flow.real);
}

}  // namespace
}  // namespace zov::game::app
