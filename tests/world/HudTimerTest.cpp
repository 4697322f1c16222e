/*
 * Drives a HUD timer through its text commands and its fixed-step updates, checking the time and
 * the running, paused and expired flags. A command takes effect at once, while counting down
 * happens in Update, one TickLength per call. TickLength is a global, so the countdown test sets
 * its own value and puts the old one back at the end.
 */
#include "world/HudTimer.h"

#include <gtest/gtest.h>

#include "base/GameGlobals.h"

namespace zov::game {
namespace {

TEST(HudTimerTest, CommandsCompareTheirFirstFourCharacters) {
  // A name shorter than four letters is compared with its terminator, so "setx" and "addition"
  // miss while "playing" still matches "play".
  struct Case {
    const char* command;
    float value;
    bool running;
    bool paused;
    float time;
  } cases[] = {
      {"play", 0, true, false, 120},   {"playing", 0, true, false, 120}, {"pause", 0, true, true, 120},
      {"paused", 0, true, true, 120},  {"set", 30, false, false, 30},    {"setx", 30, false, false, 120},
      {"add", 5, false, false, 125},   {"addition", 5, false, false, 120}, {"stopwatch", 0, false, false, 120},
      {"jump", 9, false, false, 120},  {nullptr, 9, false, false, 120},
  };
  for (const Case& c : cases) {
    HudTimer timer(true);
    EXPECT_EQ(timer.Time, 120.0f);
    timer.Command(c.command, c.value);
    EXPECT_EQ(timer.Running, c.running) << (c.command ? c.command : "null");
    EXPECT_EQ(timer.Paused, c.paused) << (c.command ? c.command : "null");
    EXPECT_EQ(timer.Time, c.time) << (c.command ? c.command : "null");
  }
  // The table starts with both flags false, so stopping is tried again on a paused timer to show
  // that it clears them.
  HudTimer timer(true);
  timer.Command("pause", 0);
  timer.Command("stopwatch", 0);
  EXPECT_FALSE(timer.Running);
  EXPECT_FALSE(timer.Paused);
}

TEST(HudTimerTest, ACountdownExpiresAtZeroAndAddingTimeRevivesIt) {
  const float tick = TickLength;
  // One tick is about 0.0167, longer than the 0.01 set below, so a single running update
  // overshoots and must clamp to 0.
  TickLength = 1.0f / 60.0f;
  HudTimer timer(true);
  timer.Command("set", 0.01f);
  timer.Update();  // not running yet
  EXPECT_EQ(timer.Time, 0.01f);
  timer.Command("play", 0);
  timer.Update();
  EXPECT_EQ(timer.Time, 0.0f);
  EXPECT_TRUE(timer.Expired);
  timer.Update();
  EXPECT_EQ(timer.Time, 0.0f);
  timer.Command("add", 5.0f);
  EXPECT_FALSE(timer.Expired);
  timer.Update();
  EXPECT_FLOAT_EQ(timer.Time, 5.0f - TickLength);
  timer.Command("set", -1.0f);  // not above 0: the expired flag is left
  timer.Update();
  EXPECT_TRUE(timer.Expired);

  // Built with false, the timer starts at 0 and does not expire there.
  HudTimer stopwatch(false);
  EXPECT_EQ(stopwatch.Time, 0.0f);
  stopwatch.Command("play", 0);
  stopwatch.Update();
  EXPECT_EQ(stopwatch.Time, 0.0f);
  EXPECT_FALSE(stopwatch.Expired);
  TickLength = tick;
}

}  // namespace
}  // namespace zov::game
