#include "app/DeathContext.h"

#include <gtest/gtest.h>

#include "base/GameGlobals.h"
#include "shell/GamepadState.h"
#include "tests/app/MenuTestHost.h"

namespace zov::game::app {
namespace {

// The seconds after which the death screen leaves, with A pressed at `pressAt` seconds (or
// never), one tick per frame.
float SecondsUntilLeave(float pressAt) {
  testing::MenuHost host;
  input::GamepadState pad{};
  host.app->services.getPadState = [&pad](unsigned index) { return index == 0 ? &pad : nullptr; };
  DeathContext death(host.app.get());
  EXPECT_TRUE(death.Enter());
  const double perTick = static_cast<double>(host.app->ticksPerSecond) / 60.0;
  double clock = 0.0;
  for (int tick = 1; tick < 600; ++tick) {
    clock += perTick;
    host.app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    const float now = static_cast<float>(tick) / 60.0f;
    pad.analog[input::kPadA] = pressAt >= 0.0f && now >= pressAt && now < pressAt + 0.05f ? 255 : 0;
    host.app->padSet.Update(TickLength, host.app->services.getPadState);
    if (!death.Update()) return now;
    death.Draw(0.0f);
  }
  return -1.0f;
}

TEST(DeathContextTest, LeavesNoSoonerThanTheMinimumAndNoLaterThanTheMaximum) {
  struct Case {
    float pressAt;
    float earliest;
    float latest;
  } cases[] = {
      {-1.0f, 3.0f, 3.1f},  // no press: just after 3 s
      {0.5f, 3.0f, 3.1f},   // a press before 2.5 s does nothing
      {2.7f, 2.7f, 2.8f},   // a press after 2.5 s ends it
  };
  for (const Case& c : cases) {
    const float left = SecondsUntilLeave(c.pressAt);
    EXPECT_GE(left, c.earliest) << c.pressAt;
    EXPECT_LE(left, c.latest) << c.pressAt;
  }
}

}  // namespace
}  // namespace zov::game::app
