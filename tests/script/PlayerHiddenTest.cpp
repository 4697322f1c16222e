// The Player's node is hidden by several mechanisms that each show it again in their own
// time: the respawn glow, the camera's view from the eyes, a script's hide, the gun. Played
// on the synthetic level through the Session's tick, the view toggled by the pad, the rest
// given by the level's script.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "effects/EffectDefs.h"
#include "script/natives/NativeContext.h"
#include "tests/script/GunLevelRig.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// What a row makes happen at a tick. The script acts on the first six when the test raises
// their globals, where a level's respawn, cutscene or gun would come; the pad toggles the view.
enum class Event { kGlow, kHide, kShow, kMount, kDismount, kReload, kToggle };

constexpr std::uint32_t kCannonAt = 24;  // the global that keeps the gun's handle

// Each tick the script looks at its signals (globals 0 to 20 by event) and acts on each
// raised one once: ZsAtRespawn, ZsHideTarget and ZsShowTarget on "PLAYER", the gun's
// mount on "Gun_KA" and its dismount, ZsQuickLoad (a respawn without a checkpoint).
ScriptImageBuilder ActsOnSignals() {
  return SignalScript<Event>(
      32, kCannonAt,
      {
          {Event::kGlow, [](ScriptImageBuilder& b) { CallNative(b, 328, {}); }},
          {Event::kHide, [](ScriptImageBuilder& b) { CallNative(b, 70, {S("PLAYER")}); }},
          {Event::kShow, [](ScriptImageBuilder& b) { CallNative(b, 71, {S("PLAYER")}); }},
          {Event::kMount, [](ScriptImageBuilder& b) { CallOnObject(b, 11, 3, kCannonAt, {S("Gun_KA")}); }},
          {Event::kDismount, [](ScriptImageBuilder& b) { CallOnObject(b, 11, 4, kCannonAt, {}); }},
          {Event::kReload, [](ScriptImageBuilder& b) { CallNative(b, 318, {}); }},
      });
}

// Krosso on the gun's level, standing at its start, the script above its level's.
struct Rig : GunLevelRig {
  Rig() : GunLevelRig(ActsOnSignals(), WithTheGlow()) {}
  static fixtures::TestLevelOptions WithTheGlow() {
    fixtures::TestLevelOptions options = Options();
    options.fullEffects = true;  // the glow's texture
    return options;
  }
  bool Hidden() { return (Player().Node->flags & ni::NiAVObject::kAppCulled) != 0; }
};

using Timeline = std::vector<std::pair<int, Event>>;

// Plays the row from 20 ticks before its first event to 60 after its last, and lists the
// ticks where the Player's hidden bit is not what the mechanisms ask for together: hidden
// while the camera looks from the eyes, the gun is mounted, a script's hide stands, or the
// glow is young (until its age passes 1, 31 ticks at 60 a second: its age runs at twice the
// clock). At the end the Player stands in third person with nothing hiding it.
std::string Play(const Timeline& events) {
  constexpr int kGlowHides = 31;
  Rig rig;
  if (!rig.h.Ok()) return "the level: " + rig.h.Error();
  if (dynamic_cast<game::RespawnEffectDef*>(rig.h.level().Defs->Cached[2]) == nullptr) return "no glow";
  if (rig.Player().cannon == nullptr) return "no gun";
  rig.h.Tick(30);  // the Player lands at "Start"
  if (rig.Hidden()) return "hidden at the start";
  const int first = events.front().first - 20;
  const int last = events.back().first + 60;
  int glowAt = -1000;
  bool scriptHides = false;
  TickRuns wrong;
  for (int tick = first; tick <= last; ++tick) {
    bool toggle = false;
    for (const auto& [at, event] : events) {
      if (at != tick) continue;
      if (event == Event::kToggle) toggle = true;
      else rig.Raise(event);
      if (event == Event::kGlow) glowAt = tick;
      if (event == Event::kHide) scriptHides = true;
      if (event == Event::kShow || event == Event::kReload) scriptHides = false;
    }
    if (!rig.Tick(toggle)) return "the toggle at " + std::to_string(tick) + " did not take";
    const bool glowHides = tick >= glowAt && tick < glowAt + kGlowHides;
    const bool asked = rig.InView() || rig.AtTheGun() || scriptHides || glowHides;
    if (rig.Hidden() != asked) {
      wrong.Add(tick, std::string(rig.Hidden() ? "hidden" : "shown") + (rig.InView() ? " in the view" : "") +
                          (rig.AtTheGun() ? " at the gun" : ""));
    }
  }
  if (FindOwnedObjectByName("Respawn_Eff", &rig.h.level()) != nullptr) return "the glow still burns";
  if (rig.InView() || rig.AtTheGun() || scriptHides) return "the row does not end in third person";
  return wrong.Text();
}

// Ticks count from the glow's. Whatever the order, each shows the Player only where the
// other does not hide it: the view's end does not bring back the glow's hide, nor the glow's
// end show the Player inside the view.
TEST(PlayerHiddenTest, TheRespawnGlowAndTheViewFromTheEyesEachShowThePlayerOnlyForThemselves) {
  const struct {
    const char* what;
    int enter, leave;  // the ticks the toggle is pressed
  } cases[] = {
      {"the view entered in the glow's first half second and left after it", 10, 70},
      {"the view entered and left in the glow's first half second", 5, 20},
      {"the view entered before the glow and left after it", -10, 70},
      {"the view entered before the glow and left in its first half second", -10, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Timeline events{{0, Event::kGlow}, {c.enter, Event::kToggle}, {c.leave, Event::kToggle}};
    std::sort(events.begin(), events.end());
    EXPECT_EQ(Play(events), "");
  }
}

// A script's hide (a cutscene's) and the other mechanisms that hide the Player: the view,
// the glow, the gun. None's show undoes the script's hide, nor the script's show theirs; a
// respawn ends the script's hide and leaves the view's and the glow's.
TEST(PlayerHiddenTest, AScriptsHideAndEveryOtherHideShowThePlayerOnlyForThemselves) {
  using enum Event;
  const struct {
    const char* what;
    Timeline events;
  } cases[] = {
      {"hidden, the view entered, shown in it", {{0, kHide}, {10, kToggle}, {20, kShow}, {30, kToggle}}},
      {"the view entered, hidden, the view left", {{0, kToggle}, {10, kHide}, {20, kToggle}, {30, kShow}}},
      {"the glow, hidden in it, shown after it", {{0, kGlow}, {10, kHide}, {50, kShow}}},
      {"hidden, the glow, shown in it", {{0, kHide}, {10, kGlow}, {20, kShow}}},
      {"at the gun, hidden, off the gun", {{0, kMount}, {10, kHide}, {20, kDismount}, {30, kShow}}},
      {"hidden, at the gun, shown there", {{0, kHide}, {10, kMount}, {20, kShow}, {30, kDismount}}},
      // The respawn lets go of the script's hide, not of the view's.
      {"hidden, a respawn", {{0, kHide}, {10, kReload}}},
      {"the view entered, a respawn in it, the view left", {{0, kToggle}, {10, kReload}, {20, kToggle}}},
      // Nor of the glow's: a quick load in its first half second leaves the Player hidden
      // under it until it lets go.
      {"the glow, a respawn in it", {{0, kGlow}, {10, kReload}}},
      {"the glow, the view entered, a respawn in both, the view left", {{0, kGlow}, {5, kToggle}, {10, kReload}, {50, kToggle}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(c.events), "");
  }
}

}  // namespace
}  // namespace zov::script::test
