#include "app/DeathContext.h"

#include <gtest/gtest.h>

#include "base/GameGlobals.h"
#include "shell/GamepadState.h"
#include "tests/app/MenuTestHost.h"

namespace zov::game::app {
namespace {

// The seconds after which the death screen leaves, with A held from `pressAt` seconds (or
// never) for 0.1 s, drawn `framesPerSecond` times a second and ticked 60 times a second.
// As in the running program, the pad and the App clock change once a frame, before the
// frame's ticks.
float SecondsUntilLeave(float pressAt, int framesPerSecond) {
  testing::MenuHost host;
  input::GamepadState pad{};
  host.app->services.getPadState = [&pad](unsigned index) { return index == 0 ? &pad : nullptr; };
  DeathContext death(host.app.get());
  EXPECT_TRUE(death.Enter());
  int ticks = 0;
  for (int frame = 1; frame < 60 * framesPerSecond; ++frame) {
    const double time = static_cast<double>(frame) / framesPerSecond;
    host.app->elapsed = static_cast<std::int64_t>(time * static_cast<double>(host.app->ticksPerSecond) + 0.5);
    const bool held = pressAt >= 0.0f && time >= pressAt && time < pressAt + 0.1;
    pad.analog[input::kPadA] = held ? 255 : 0;
    for (; ticks + 1 <= static_cast<int>(time * 60.0 + 1e-6); ++ticks) {
      const float now = static_cast<float>(ticks + 1) / 60.0f;
      host.app->padSet.Update(TickLength, host.app->services.getPadState);
      if (!death.Update()) return now;
    }
    death.Draw(1.0f / static_cast<float>(framesPerSecond));
  }
  return -1.0f;
}

TEST(DeathContextTest, LeavesNoSoonerThanTheMinimumAndNoLaterThanTheMaximumAtAnyFrameRate) {
  struct Case {
    float pressAt;
    int framesPerSecond;
    float earliest;
    float latest;
  } cases[] = {
      {-1.0f, 60, 3.0f, 3.1f},   // no press: just after 3 s
      {0.5f, 60, 3.0f, 3.1f},    // a press before 2.5 s does nothing
      {2.7f, 60, 2.7f, 2.8f},    // a press after 2.5 s ends it
      {-1.0f, 30, 3.0f, 3.15f},  // two ticks a frame
      {2.7f, 30, 2.7f, 2.85f},   // the press shows on the frame's first tick only
      {-1.0f, 20, 3.0f, 3.2f},   // three ticks a frame
      {2.7f, 20, 2.7f, 2.9f},
      {-1.0f, 144, 3.0f, 3.1f},  // frames without a tick
      {2.0f, 144, 3.0f, 3.1f},
      {2.7f, 144, 2.7f, 2.8f},
  };
  for (const Case& c : cases) {
    const float left = SecondsUntilLeave(c.pressAt, c.framesPerSecond);
    EXPECT_GE(left, c.earliest) << c.pressAt << " at " << c.framesPerSecond;
    EXPECT_LE(left, c.latest) << c.pressAt << " at " << c.framesPerSecond;
  }
}

}  // namespace
}  // namespace zov::game::app
