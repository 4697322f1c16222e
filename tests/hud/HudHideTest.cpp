// A hidden HUD lights nothing, whatever its elements were animating when the hide came or
// were sent while hidden, and the show brings none of those animations back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hud/HudChickenWalker.h"
#include "hud/HudCounters.h"
#include "hud/HudGauges.h"
#include "hud/HudHead.h"
#include "hud/HudIcons.h"
#include "hud/HudText.h"
#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::AlphaOf;
using test::HudRig;

// Every piece the elements own, by what it is, for the messages.
std::map<const ni::NiScreenPolygon*, std::string> PieceNames(HudRig& rig) {
  std::map<const ni::NiScreenPolygon*, std::string> names;
  auto name = [&names](const ni::NiPointer<ni::NiScreenPolygon>& piece, const std::string& what) {
    if (piece) names[piece.Get()] = what;
  };
  auto glow = [&name](const std::unique_ptr<HudGlow>& g, const std::string& owner) {
    if (!g) return;
    for (const auto& quad : g->quads) name(quad, owner + " glow");
  };
  for (HudElement* element : rig.hud->elements) {
    const std::string owner = element->name;
    if (auto* e = dynamic_cast<HudWeapons*>(element)) {
      name(e->backdrop, owner + " backdrop");
      if (e->current) name(e->current->quad, owner + " icon");
      if (e->previous) name(e->previous->quad, owner + " fading icon");
      glow(e->glow, owner);
    } else if (auto* e = dynamic_cast<HudItems*>(element)) {
      name(e->icon, owner + " icon");
      glow(e->glow, owner);
    } else if (auto* e = dynamic_cast<HudLives*>(element)) {
      name(e->icon, owner + " icon");
      glow(e->glow, owner);
    } else if (auto* e = dynamic_cast<HudCounter*>(element)) {
      name(e->icon, owner + " icon");
    } else if (auto* e = dynamic_cast<HudHealth*>(element)) {
      name(e->quad, owner + " gauge");
    } else if (auto* e = dynamic_cast<HudCharge*>(element)) {
      for (const auto& pip : e->pips) name(pip, owner + " pip");
    } else if (auto* e = dynamic_cast<HudTimerElement*>(element)) {
      for (const auto& piece : e->barPieces) name(piece, owner + " bar");
      name(e->fill, owner + " bar fill");
    } else if (auto* e = dynamic_cast<HudChickenWalker*>(element)) {
      for (const auto& bar : e->bars) {
        name(bar->fill, owner + " bar");
        name(bar->background, owner + " bar background");
      }
      for (const HudIndicator& indicator : e->indicators) name(indicator.polygon, owner + " hit mark");
      name(e->rocketIcon, owner + " rocket icon");
    } else if (auto* e = dynamic_cast<HudHead*>(element)) {
      name(e->background, owner + " background");
    }
  }
  return names;
}

// The pieces of the overlay camera that reach the screen (alpha above 0).
std::vector<std::string> LitPieces(HudRig& rig) {
  const auto names = PieceNames(rig);
  std::vector<std::string> lit;
  for (const auto& polygon : rig.Overlay()->screenPolygons) {
    if (!polygon || !(AlphaOf(polygon.Get()) > 0.0f)) continue;
    auto found = names.find(polygon.Get());
    lit.push_back((found != names.end() ? found->second : "a piece of no element") + " at " +
                  std::to_string(AlphaOf(polygon.Get())));
  }
  return lit;
}

// What the elements are animating: glows, pop-ups, pulses, flashes and hit marks.
std::vector<std::string> Animations(HudRig& rig) {
  std::vector<std::string> running;
  auto glow = [&running](const std::unique_ptr<HudGlow>& g, const std::string& owner) {
    if (g && (g->time < g->duration || AlphaOf(g->quads[0].Get()) > 0.0f)) running.push_back(owner + " glow");
  };
  for (HudElement* element : rig.hud->elements) {
    const std::string owner = element->name;
    if (auto* e = dynamic_cast<HudWeapons*>(element)) {
      glow(e->glow, owner);
      if (e->previous) running.push_back(owner + " cross-fade");
    } else if (auto* e = dynamic_cast<HudItems*>(element)) {
      glow(e->glow, owner);
      if (e->icon) running.push_back(owner + " pop-up");
    } else if (auto* e = dynamic_cast<HudLives*>(element)) {
      glow(e->glow, owner);
      if (e->pulseActive) running.push_back(owner + " pulse");
    } else if (auto* e = dynamic_cast<HudCounter*>(element)) {
      if (e->pulseActive) running.push_back(owner + " pulse");
    } else if (auto* e = dynamic_cast<HudHealth*>(element)) {
      if (e->damageTimer > 0.0f) running.push_back(owner + " flash");
    } else if (auto* e = dynamic_cast<HudChickenWalker*>(element)) {
      for (const HudIndicator& indicator : e->indicators) {
        if (indicator.timer >= 0.0f || AlphaOf(indicator.polygon.Get()) > 0.0f) running.push_back(owner + " hit mark");
      }
    } else if (auto* e = dynamic_cast<HudText*>(element)) {
      if (e->text != nullptr) running.push_back(owner + " pop-up");
    }
  }
  return running;
}

// Every element set: the weapons set, the charge set, the walker's and the countdown's.
TEST(HudHideTest, AHiddenHudLightsNothingAndItsShowBringsNoAnimationBack) {
  for (const char* levelName : {"Level1-3", "Level2-1", "Level1-6", "Level4-1"}) {
    SCOPED_TRACE(levelName);
    HudRig rig(levelName);
    Hud& hud = *rig.hud;
    LevelData& level = *rig.fixture.level;
    // What play sends: a weapon picked up during a change of weapon, a quest item, a life
    // lost, a Quibbet and a collectable found, a hit, the walker hit from all sides, the
    // countdown started, a checkpoint reached.
    hud.SendString("weapons", "select", "Hammer");
    hud.SendString("weapons", "run_cool_effect", "");
    hud.SendString("weapons", "select", "Pistol");
    hud.SendString("items", "show", "Book");
    --level.Lives;
    ++level.QuibbetsFound;
    ++level.Collectables;
    hud.SendNumber("health", "set", 0.5f);
    hud.SendNumber("cw_hud", "show_indicator", 7.0f);
    hud.SendNumber("timer", "play", 0.0f);
    hud.SendNumber("checkpoint", "show", -1.0f);
    rig.Ticks(20);  // a third of a second: every glow near its peak
    ASSERT_FALSE(Animations(rig).empty());

    hud.ShowAll(false);
    // Sent while hidden: a new first weapon and its glow, a quest item, a hit, the walker hit.
    hud.SendString("weapons", "select", "");
    hud.SendString("weapons", "run_cool_effect", "");
    hud.SendString("weapons", "select", "Shotgun");
    hud.SendString("items", "show", "KeyCard");
    hud.SendNumber("health", "set", 0.2f);
    hud.SendNumber("cw_hud", "show_indicator", 7.0f);
    rig.Ticks(30);
    EXPECT_EQ(LitPieces(rig), std::vector<std::string>{}) << "hidden";

    hud.ShowAll(true);
    rig.Ticks(1);
    EXPECT_EQ(Animations(rig), std::vector<std::string>{}) << "shown again";
  }
}

}  // namespace
}  // namespace zov::game
