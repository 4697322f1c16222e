#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/ChickenWalker.h"
#include "characters/GenericNPCDef.h"
#include "hud/Hud.h"
#include "hud/HudChickenWalker.h"
#include "hud/HudElement.h"
#include "hud/HudIcons.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/script/LevelScriptHarness.h"
#include "world/Camera.h"
#include "world/HudTimer.h"
#include "world/Stage.h"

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

// A cutscene's script: once the test has started what the HUD shows, it hides the whole HUD
// a third of a second later and shows it again half a second after that.
ScriptImageBuilder HideAllAndBack() {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  WaitForNextTick(b);
  b.PushFloat(0.3f);
  b.Wait();
  CallNative(b, 384, {});
  b.PushFloat(0.5f);
  b.Wait();
  CallNative(b, 386, {});
  b.End();
  return b;
}

float AlphaOf(const ni::NiScreenPolygon* polygon) {
  for (const auto& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material->alpha;
  }
  return -1.0f;
}

// The alphas of the overlay camera's pieces that reach the screen, the level's fade apart.
std::vector<float> LitHudPieces(game::LevelData& level) {
  std::vector<float> lit;
  for (const auto& polygon : level.CameraRef->GetOverlayCamera()->screenPolygons) {
    if (!polygon || polygon.Get() == level.CameraRef->GetFadePolygon()) continue;
    if (AlphaOf(polygon.Get()) > 0.0f) lit.push_back(AlphaOf(polygon.Get()));
  }
  return lit;
}

// Ticks until the element's visibility is `shown`: the ticks it took, or -1 when two seconds
// were not enough.
int TicksUntilShown(LevelScriptHarness& h, const game::HudElement& element, bool shown) {
  int ticks = 0;
  for (; ticks < 120 && element.visible != shown; ++ticks) h.Tick();
  return element.visible == shown ? ticks : -1;
}

// Vek walks onto a pistol on the weapons level: its pickup flares the weapons glow, the
// cutscene hides the HUD as it flares, and then nothing of the HUD is lit; shown again, the
// glow does not come back.
TEST(TextNativesTest, AScriptsHideAllDarkensAWeaponPickupsGlowForGood) {
  fixtures::TestLevelOptions options;
  options.levelName = "Level1-1";
  options.weapons = true;
  LevelScriptHarness h(HideAllAndBack(), options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  game::Player* vek = level.Player;
  ASSERT_NE(vek, nullptr);
  auto* weapons = dynamic_cast<game::HudWeapons*>(level.HudRef->FindElement("weapons"));
  ASSERT_NE(weapons, nullptr);
  ASSERT_TRUE(weapons->visible);
  h.Tick();
  game::Def* pistol = level.Defs->Find("pistol");
  ASSERT_NE(pistol, nullptr);
  ASSERT_NE(pistol->Spawn(level, level.CurrentStage, vek->GetTranslate(), ni::NiMatrix3(), nullptr), nullptr);
  h.Tick(2);
  ASSERT_NE(weapons->glow, nullptr) << "picked up: the glow flares";
  ASSERT_LT(weapons->glow->time, weapons->glow->duration);

  const int flared = TicksUntilShown(h, *weapons, false);
  ASSERT_GE(flared, 0);
  ASSERT_LT(flared, 40) << "hidden while it flares: within its second";
  h.Tick(10);
  EXPECT_EQ(LitHudPieces(level), std::vector<float>{}) << "the HUD hidden";

  ASSERT_GE(TicksUntilShown(h, *weapons, true), 0);
  h.Tick();
  for (const auto& quad : weapons->glow->quads) EXPECT_EQ(AlphaOf(quad.Get()), 0.0f) << "shown again";
}

// Vek in the walker on its level is hit from behind: the four hit marks flash; the
// cutscene hides the HUD as they fade, and then nothing of the HUD is lit; shown again, no
// mark comes back.
TEST(TextNativesTest, AScriptsHideAllDarkensTheWalkersHitMarksForGood) {
  fixtures::TestLevelOptions options;
  options.levelName = "level1-6";
  options.walkerAndCannon = true;
  LevelScriptHarness h(HideAllAndBack(), options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  level.Pads->pads[0]->present = true;
  game::Player* vek = level.Player;
  ASSERT_NE(vek, nullptr);
  auto* walkerHud = dynamic_cast<game::HudChickenWalker*>(level.HudRef->FindElement("cw_hud"));
  ASSERT_NE(walkerHud, nullptr);
  h.Tick();
  ASSERT_NE(vek->walker, nullptr);
  ASSERT_TRUE(vek->walker->active) << "the pad controls enter it at once";
  {
    // A blow from behind the view, as an NPC's attack deals it.
    game::GenericNPCDef gruntDef("grunt");
    game::Character attacker(&level, &gruntDef);
    const ni::NiCamera* view = level.CameraRef->GetNiCamera();
    ASSERT_NE(view, nullptr);
    attacker.SetTranslate(view->world.translation + view->world.rotation * ni::NiPoint3{-50.0f, 0.0f, 0.0f});
    vek->TakeDamage(1.0f, &attacker);
  }
  h.Tick();
  for (const game::HudIndicator& mark : walkerHud->indicators) ASSERT_GT(AlphaOf(mark.polygon.Get()), 0.7f);

  const int faded = TicksUntilShown(h, *walkerHud, false);
  ASSERT_GE(faded, 0);
  ASSERT_LT(faded, 40) << "hidden while they fade: within their second";
  h.Tick(10);
  EXPECT_EQ(LitHudPieces(level), std::vector<float>{}) << "the HUD hidden";

  ASSERT_GE(TicksUntilShown(h, *walkerHud, true), 0);
  h.Tick();
  for (const game::HudIndicator& mark : walkerHud->indicators) EXPECT_EQ(AlphaOf(mark.polygon.Get()), 0.0f);
}

}  // namespace
}  // namespace zov::script::test
