// The HUD is hidden and shown by several mechanisms: the view from Krosso's eyes hides it for
// as long as it lasts; a level's script hides and shows all of it (around a cutscene) or an
// element by name, and a message shows a pop-up element; the Player's spawn shows the
// elements of its kind; the gun's mount shows it all. Played on the gun's level through the
// Session's tick, the view toggled by the pad, the rest given by the level's script.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hud/Hud.h"
#include "hud/HudElement.h"
#include "tests/script/GunLevelRig.h"

namespace zov::script::test {
// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace hud_holds {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// What a row makes happen at a tick. The script acts on all but the last two when the test
// raises their globals; the pad toggles the view; a crusher's death is the script's blow
// with the kind a crushing floor gives.
enum class Event {
  kHideAll,
  kShowAll,
  kHideItems,
  kActivate,
  kMount,
  kDismount,
  kStaticCamera,
  kChaseCamera,
  kKill,
  kReload,
  kToggle,
  kCrush,
};

constexpr std::uint32_t kCannonAt = 4 * 12;  // the global that keeps the gun's handle

// Each tick the script looks at its signals (a global per event) and acts on each raised one
// once: HUDHide and HUDShow of every element, HUDHide of "items", the pop-up "checkpoint"
// activated by a HUD message, the gun's mount on "Gun_KA" and its dismount, ZsSetStaticCam
// at "BoxDoor" and ZsSetChaseCam on the Player, ZsDamageCharacter of all his health,
// ZsQuickLoad (a respawn without a checkpoint).
ScriptImageBuilder ActsOnSignals() {
  return SignalScript<Event>(
      64, kCannonAt,
      {
          {Event::kHideAll, [](ScriptImageBuilder& b) { CallNative(b, 384, {}); }},
          {Event::kShowAll, [](ScriptImageBuilder& b) { CallNative(b, 386, {}); }},
          {Event::kHideItems, [](ScriptImageBuilder& b) { CallNative(b, 385, {S("items")}); }},
          {Event::kActivate,
           [](ScriptImageBuilder& b) { CallNative(b, 380, {S("checkpoint"), S("activate"), 0.0f}); }},
          {Event::kMount, [](ScriptImageBuilder& b) { CallOnObject(b, 11, 3, kCannonAt, {S("Gun_KA")}); }},
          {Event::kDismount, [](ScriptImageBuilder& b) { CallOnObject(b, 11, 4, kCannonAt, {}); }},
          {Event::kStaticCamera, [](ScriptImageBuilder& b) { CallNative(b, 237, {S("BoxDoor")}); }},
          {Event::kChaseCamera, [](ScriptImageBuilder& b) { CallNative(b, 236, {S("PLAYER")}); }},
          {Event::kKill, [](ScriptImageBuilder& b) { CallNative(b, 112, {S("PLAYER"), 1000.0f}); }},
          {Event::kReload, [](ScriptImageBuilder& b) { CallNative(b, 318, {}); }},
      });
}

// Krosso on the gun's level, standing at its start, the script above its level's.
struct Rig : GunLevelRig {
  Rig() : GunLevelRig(ActsOnSignals()) {}
  game::Hud& Hud() { return *h.level().HudRef; }
};

using Timeline = std::vector<std::pair<int, Event>>;

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Plays the row from 20 ticks before its first event to 60 after its last, and lists the
// ticks where an element's visibility is not what the mechanisms ask for together: each
// element as the script, the spawn, a message and the gun's mount last asked (the script's
// hide and show of all of it, of "items" by name, the activated pop-up, the mount's show),
// and no element at all while the camera looks from Krosso's eyes. At the end he stands in
// third person, alive, and the script has shown the HUD again.
std::string Play(const Timeline& events) {
  Rig rig;
  if (!rig.h.Ok()) return "the level: " + rig.h.Error();
  if (rig.Player().cannon == nullptr) return "no gun";
  rig.h.Tick(30);  // the Player lands at "Start"
  std::vector<game::HudElement*> elements = rig.Hud().elements;
  // What the spawn asked: every element but the timer, which counts for the rodent alone.
  std::map<const game::HudElement*, bool> asked;
  for (game::HudElement* element : elements) asked[element] = element->visible;
  if (!asked[rig.Hud().FindElement("items")] || asked[rig.Hud().FindElement("timer")]) return "the spawn's HUD";
  const int first = events.front().first - 20;
  const int last = events.back().first + 60;
  TickRuns wrong;
  for (int tick = first; tick <= last; ++tick) {
    bool toggle = false;
    bool crush = false;
    for (const auto& [at, event] : events) {
      if (at != tick) continue;
      if (event == Event::kToggle) {
        toggle = true;
      } else if (event == Event::kCrush) {
        crush = true;
        rig.Raise(Event::kKill);
      } else {
        rig.Raise(event);
      }
      for (game::HudElement* element : elements) {
        const std::string name = element->name;
        if (event == Event::kHideAll) asked[element] = false;
        if (event == Event::kShowAll || event == Event::kMount) asked[element] = true;
        if (event == Event::kHideItems && name == "items") asked[element] = false;
        if (event == Event::kActivate && name == "checkpoint") asked[element] = true;
      }
    }
    if (!rig.Tick(toggle)) return "the toggle at " + std::to_string(tick) + " did not take";
    // The blow killed him as the script ran, last in the tick; the crushing floor of his level
    // would have given the death this kind, which the synthetic floor has none of.
    if (crush) {
      if (rig.Player().health > 0.0f) return "the crusher's blow did not kill";
      rig.Player().deathKind = 11;
    }
    std::vector<std::string> shown, hidden;
    for (game::HudElement* element : elements) {
      const bool wanted = asked[element] && !rig.InView();
      if (element->visible == wanted) continue;
      (element->visible ? shown : hidden).push_back(element->name);
    }
    if (shown.empty() && hidden.empty()) continue;
    std::string what;
    if (!shown.empty()) what = (shown.size() == elements.size() ? "the HUD" : Joined(shown)) + " shown";
    if (!hidden.empty()) {
      what += (what.empty() ? "" : ", ") + (hidden.size() == elements.size() ? "the HUD" : Joined(hidden)) + " hidden";
    }
    wrong.Add(tick, what + (rig.InView() ? " in the view" : "") + (rig.AtTheGun() ? " at the gun" : "") +
                        (rig.Player().health <= 0.0f ? " dead" : ""));
  }
  if (rig.InView() || rig.AtTheGun() || rig.Player().health <= 0.0f) return "the row does not end in third person";
  for (const auto& [element, wanted] : asked) {
    if (!wanted && std::strcmp(element->name, "timer") != 0 && std::strcmp(element->name, "items") != 0) {
      return "the row ends with the HUD hidden by the script";
    }
  }
  return wrong.Text();
}

// Ticks count from the first event. The script's hide of all the HUD (a cutscene's) and the
// view from the eyes: leaving the view does not show what the script hides, the script's show
// does not show the HUD in the view, and leaving the view does not show an element hidden by
// name, by the spawn (the timer) or by the script, nor a pop-up activated in the view before
// the view ends.
TEST(HudHoldsTest, TheViewFromTheEyesAndTheScriptEachShowTheHudOnlyForThemselves) {
  using enum Event;
  const struct {
    const char* what;
    Timeline events;
  } cases[] = {
      {"the view entered, hidden, the view left, shown", {{0, kToggle}, {10, kHideAll}, {20, kToggle}, {40, kShowAll}}},
      {"hidden, the view entered and left, shown", {{0, kHideAll}, {10, kToggle}, {20, kToggle}, {40, kShowAll}}},
      {"the view entered, hidden and shown in it, the view left",
       {{0, kToggle}, {10, kHideAll}, {20, kShowAll}, {40, kToggle}}},
      {"the view entered and left", {{0, kToggle}, {20, kToggle}}},
      {"the items hidden by name, the view entered and left", {{0, kHideItems}, {10, kToggle}, {20, kToggle}}},
      {"the view entered, the pop-up activated in it, the view left", {{0, kToggle}, {10, kActivate}, {20, kToggle}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(c.events), "");
  }
}

// Every road by which the view from the eyes ends gives the HUD back, as the script leaves
// it: the toggle, a script's camera, a death, the gun's mount; a respawn goes on in the view
// and keeps it hidden. A crusher's death out of the view shows nothing the script hides.
TEST(HudHoldsTest, EveryRoadOutOfTheViewGivesBackTheHudAsTheScriptLeavesIt) {
  using enum Event;
  const struct {
    const char* what;
    Timeline events;
  } cases[] = {
      {"the view left for the script's camera", {{0, kToggle}, {10, kStaticCamera}, {30, kChaseCamera}}},
      {"hidden, the view left for the script's camera, shown",
       {{0, kHideAll}, {10, kToggle}, {20, kStaticCamera}, {30, kChaseCamera}, {40, kShowAll}}},
      {"the view entered, hidden, killed in it, respawned, shown",
       {{0, kToggle}, {10, kHideAll}, {20, kKill}, {40, kReload}, {60, kShowAll}}},
      {"killed in the view, respawned", {{0, kToggle}, {20, kKill}, {40, kReload}}},
      {"the view entered, the gun mounted and left", {{0, kToggle}, {10, kMount}, {30, kDismount}}},
      {"hidden, the gun mounted (its show) and left", {{0, kHideAll}, {10, kMount}, {30, kDismount}}},
      {"the view entered, a respawn in it, the view left", {{0, kToggle}, {10, kReload}, {30, kToggle}}},
      {"hidden, a crusher's death, respawned, shown", {{0, kHideAll}, {10, kCrush}, {40, kReload}, {60, kShowAll}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(c.events), "");
  }
}

}  // namespace
}  // namespace hud_holds
}  // namespace zov::script::test
