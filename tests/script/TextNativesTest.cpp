#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "hud/Hud.h"
#include "hud/HudElement.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Camera.h"
#include "world/HudTimer.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

TEST(TextNativesTest, HudMessagesAndVisibility) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 379, {S("timer"), S("set"), S("x")});
  CallNative(b, 379, {S("timer"), S("set"), std::uint32_t{0}});  // a null text sends nothing
  CallNative(b, 380, {std::uint32_t{0}, S("add"), 1.5f});       // a null element goes on
  CallNative(b, 381, {S("hint")});
  CallNative(b, 382, {S("hint")});
  CallNative(b, 381, {std::uint32_t{0}});
  CallNative(b, 383, {});
  CallNative(b, 384, {});
  b.PushFloat(0.0f);
  b.Wait();
  CallNative(b, 386, {});
  CallNative(b, 385, {S("timer")});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  // The level's HUD with its timer element; what its elements are sent is written down
  // before they handle it.
  auto hud = std::make_shared<fixtures::MessageHud>(&h.level());
  hud->AddTimerElement(true);
  game::HudElement* timer = hud->FindElement("timer");
  ASSERT_NE(timer, nullptr);
  hud->RecordGameElements();
  h.level().HudRef = hud;
  h.Tick();
  EXPECT_EQ(hud->strings,
            (std::vector<std::string>{"timer set x", "info add hint", "info remove hint", "info remove_all "}));
  EXPECT_TRUE(hud->numbers.empty()) << "a message to no element reaches none";
  EXPECT_FALSE(timer->visible);
  h.Tick();
  EXPECT_FALSE(timer->visible) << "shown with the rest, then hidden by name";
}

TEST(TextNativesTest, TimeOutNeedsTheTimerElementAndIsReportedOnceWithout) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 388, {}, 0, 4);
  CallNative(b, 388, {}, 4, 4);
  CallNative(b, 175, {1u, 2u, 3u, 4u, 5u, 6u, 7u});  // accepted silently
  CallNative(b, 181, {1u, 2u, 3u, 4u, 5u});
  CallNative(b, 171, {1u, 2u, 3u});  // not carried out: reported
  b.PushInt(0x77);
  b.Pop(ScriptImageBuilder::kGlobals, 8);
  b.PushFloat(0.0f);
  b.Wait();
  CallNative(b, 388, {}, 12, 4);
  b.End();
  testing::internal::CaptureStderr();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.level().HudRef.reset();  // a level without its HUD
  h.Tick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.Global(0), 0u);
  EXPECT_EQ(CountOccurrences(err, "NOT PORTED native 0:388 HUDTimeOut\n"), 1u) << err;
  EXPECT_EQ(CountOccurrences(err, "NOT PORTED native 0:171 ZsPrintAt\n"), 1u) << err;
  EXPECT_EQ(CountOccurrences(err, "0:175"), 0u);
  EXPECT_EQ(h.Global(8), 0x77u) << "the print natives took their arguments";
  // The countdown a timed level's HUD makes (the harness level's own HUD counts up, and a
  // count-up timer never runs out).
  h.level().TimerRef.reset();
  auto hud = std::make_shared<game::Hud>(&h.level(), nullptr);
  hud->AddTimerElement(true);
  h.level().HudRef = hud;
  // A countdown set to one tick and played runs out on its next update.
  game::HudTimer& timer = *h.level().TimerRef;
  timer.Command("set", game::TickLength);
  timer.Command("play", 0.0f);
  timer.Update();
  ASSERT_TRUE(timer.Expired);
  h.Tick();
  EXPECT_EQ(h.Global(12), 1u);
}

// One level script fades the screen to red and starts the HUD's countdown at 30 seconds; the
// level's own camera and HUD (with its timer element) carry both out.
TEST(TextNativesTest, AScriptsFadeAndHudMessageReachTheCameraAndTheHud) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 261, {1.0f, 0.0f, 0.0f, 0.5f});
  CallNative(b, 380, {S("timer"), S("set"), 30.0f});
  CallNative(b, 380, {S("timer"), S("play"), 0.0f});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  auto hud = std::make_shared<game::Hud>(&h.level(), nullptr);
  hud->AddTimerElement(true);
  h.level().HudRef = hud;
  h.Tick();
  game::Camera& camera = *h.level().CameraRef;
  EXPECT_EQ(camera.GetFadeTarget().r, 1.0f);
  EXPECT_EQ(camera.GetFadeTarget().g, 0.0f);
  EXPECT_EQ(camera.GetFadeTarget().a, 1.0f);
  EXPECT_EQ(camera.GetFadeTimes()[0], 0.5f);
  h.Tick(31);  // just over half a second after the script ran: the fade is red, the countdown runs
  EXPECT_NEAR(camera.GetFadeColour().r, 1.0f, 1e-4f);
  game::HudTimer& timer = *h.level().TimerRef;
  EXPECT_TRUE(timer.Running);
  EXPECT_LT(timer.Time, 30.0f);
  EXPECT_GT(timer.Time, 29.0f);
}

}  // namespace
}  // namespace zov::script::test
