#include "app/IntroContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/PauseMenu.h"
#include "shell/GamepadState.h"
#include "tests/shell/AppTestHost.h"

namespace zov::game::app {
namespace {

// The real intro among the App's fakes; movies play until a test ends them, or cannot be
// opened at all.
class IntroFlow : public testing::FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  Context* CreateIntroContext(App* app) override { return real = new IntroContext(app); }
  MoviePlayer* CreateMoviePlayer(App* app, platform::MovieService* service) override {
    return noMovies ? nullptr : FakeFlow::CreateMoviePlayer(app, service);
  }
  IntroContext* real = nullptr;
  bool noMovies = false;
};

class IntroContextTest : public ::testing::Test {
 protected:
  explicit IntroContextTest(bool pal = false) : host(1000000, pal), flow(&host.log) { host.app->flow = &flow; }
  void Tick() { host.Tick(); }
  // The tick (counted from 1) on which the log first shows `line`; 0 when it never does.
  int TickOf(const std::string& line, int limit, std::uint16_t pressAt = 0, int pressTick = -1,
             int padAnalog = -1) {
    for (int tick = 1; tick <= limit; ++tick) {
      host.pad = input::GamepadState{};
      if (tick == pressTick) {
        if (padAnalog >= 0) host.pad.analog[padAnalog] = 255;
        host.pad.buttons = pressAt;
      }
      const std::size_t before = host.log.size();
      Tick();
      if (std::find(host.log.begin() + static_cast<long>(before), host.log.end(), line) != host.log.end()) return tick;
    }
    return 0;
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  void EndMovie() {
    if (host.app->moviePlayer) host.app->moviePlayer->finished = true;
  }

  testing::AppHost host;
  IntroFlow flow;
};

TEST_F(IntroContextTest, StartDoesNotShortenTheLegalScreenAndThePauseMenuComesOnTick21) {
  ASSERT_TRUE(host.Init());
  ASSERT_EQ(host.app->current, flow.real);
  for (int i = 0; i < 100 && flow.real->legalTicks < 20; ++i) Tick();
  EXPECT_EQ(host.app->pauseMenu, nullptr);
  Tick();
  EXPECT_EQ(flow.real->legalTicks, 21);
  EXPECT_NE(host.app->pauseMenu, nullptr);
  // Start on the 30th tick; the first logo movie still waits for the 6 s.
  const int movie = TickOf("movie open pav-NTSC", 600, input::kPadStart, 9);
  EXPECT_GE(movie + 21, 6 * 60 - 2);
  EXPECT_LE(movie + 21, 6 * 60 + 3);
}

TEST_F(IntroContextTest, APressSkipsALogoMovieAndTheNextBeginsOnTheNextTick) {
  ASSERT_TRUE(host.Init());
  ASSERT_GT(TickOf("movie open pav-NTSC", 600), 0);
  Run(5);
  // tick 1: A stops the movie | 2: the step sees it ended, the next begins | 3: it opens
  EXPECT_EQ(TickOf("movie open qir-NTSC", 10, 0, 1, input::kPadA), 3);
  EXPECT_EQ(flow.real->state, 3);
}

TEST_F(IntroContextTest, AMovieThatCannotOpenCountsAsPlayed) {
  flow.noMovies = true;
  ASSERT_TRUE(host.Init());
  for (int i = 0; i < 6 * 60 + 30 && flow.real->state < 5; ++i) Tick();
  EXPECT_EQ(flow.real->state, 5);  // the splash, right after the legal screen
}

TEST_F(IntroContextTest, APressEndsTheSplashOnlyAfterOneAndAHalfSeconds) {
  flow.noMovies = true;
  ASSERT_TRUE(host.Init());
  for (int i = 0; i < 6 * 60 + 30 && flow.real->state < 5; ++i) Tick();
  ASSERT_EQ(flow.real->state, 5);
  // tick of the splash: 30 (0.5 s) press, kept | 100 (1.67 s) press, ended
  EXPECT_EQ(TickOf("never", 40, 0, 30, input::kPadA), 0);
  EXPECT_EQ(flow.real->state, 5);
  for (int tick = 41; tick < 100; ++tick) Tick();
  host.pad.analog[input::kPadA] = 255;
  Tick();
  host.pad = input::GamepadState{};
  EXPECT_NE(flow.real->state, 5);
}

TEST_F(IntroContextTest, IdlePadsReleaseTheActivePad) {
  ASSERT_TRUE(host.Init());
  Run(30);  // past the 21st tick, which lets go of the pad too
  host.pad.analog[input::kPadA] = 255;
  Tick();
  host.pad = input::GamepadState{};
  EXPECT_NE(host.app->padSet.active, nullptr);
  Run(25);  // over 0.33 s
  EXPECT_EQ(host.app->padSet.active, nullptr);
}

TEST_F(IntroContextTest, AStartWhereTheIntroLeavesMakesThePauseMenuAndPreloadsTheFrontEndWithoutAMovie) {
  ASSERT_TRUE(host.Init());
  flow.real->skipScreens = true;
  Run(10);
  EXPECT_TRUE(flow.real->done);
  EXPECT_NE(host.app->pauseMenu, nullptr);
  EXPECT_EQ(host.app->current, flow.frontend);
  EXPECT_TRUE(flow.frontend->introPreload);
  EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                          [](const std::string& line) { return line.rfind("movie open", 0) == 0; }),
            0);
}

class PalIntroTest : public IntroContextTest {
 protected:
  PalIntroTest() : IntroContextTest(true) {}
};

TEST_F(PalIntroTest, PalDataBeginsWithTheLanguageSelect) {
  ASSERT_TRUE(host.Init());
  EXPECT_EQ(host.app->current, flow.languageSelect);
}

}  // namespace
}  // namespace zov::game::app
