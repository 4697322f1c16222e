// The course's combat level, "Level6-2": pickups, weapons, the enemy, death, respawn, the
// quick save and, last, the Player's final death with the death screen.
#include <algorithm>
#include <cmath>
#include <string>

#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudCounters.h"
#include "hud/HudGauges.h"
#include "npcs/GenericNpc.h"
#include "shell/App.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseAnswers.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

namespace {

bool Alive(game::Player* p) { return p != nullptr && p->health > 0.0f; }

bool Carries(game::Player* p, const char* name) {
  game::Owner* inventory = p->GetInventory();
  for (game::GameObject* o = inventory->NextObject(nullptr); o != nullptr; o = inventory->NextObject(o)) {
    if (o->InstanceName.value_or("") == name) return true;
  }
  return false;
}

// What the pickups before the checkpoint gave: 25 pistol ammo, a charge and the gem (a
// collectable of value 1), in the Player's state and on the HUD.
std::string HoldsThePickups(App& app, const std::string& when) {
  game::Player* p = CoursePlayer(app);
  auto* charge = dynamic_cast<game::HudCharge*>(app.GetCurrentLevelData()->HudRef->FindElement("charge"));
  const struct {
    bool ok;
    const char* what;
  } facts[] = {
      {p->GetAmmo(0) == 25, "25 pistol ammo"},
      {p->chargeLevel == 1.0f, "a charge of 1"},
      {charge != nullptr && charge->level == 1, "one charge pip on the HUD"},
      {Carries(p, "gem1"), "the gem in the inventory"},
      {app.GetCurrentLevelData()->Collectables == 1, "the gem counted"},
  };
  for (const auto& fact : facts) {
    if (!fact.ok) {
      return Unless(false, app,
                    when + " without " + fact.what + " (ammo " + std::to_string(p->GetAmmo(0)) + ", charge " +
                        std::to_string(p->chargeLevel) + ")");
    }
  }
  return std::string();
}

// The floor patch that kills.
constexpr const fixtures::FloorPatch& kDeadly = fixtures::kFloorPatches[1];

std::string Near(App& app, const ni::NiPoint3& at, float within, const std::string& what) {
  return Unless(Horizontal(CoursePlayer(app)->GetTranslate(), at) < within, app, what);
}

// The pistol's ammo is `count`. (The HUD of a level of this number has no weapons element.)
std::string Ammo(App& app, int count) {
  const int ammo = CoursePlayer(app)->GetAmmo(0);
  return Unless(ammo == count, app, "pistol ammo " + std::to_string(ammo) + ", not " + std::to_string(count));
}

}  // namespace

void AddCombatCheckPoints(CheckPointTable& table) {
  table.insert({
      {"combat_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState& s) {
          s.combat.start = CoursePlayer(app)->GetTranslate();
          s.combat.lives = app.GetCurrentLevelData()->Lives;
          return std::string();
        }}},
      // Walking onto the charge: its pickup sound plays where the Player took it.
      {"charge_pickup_sounds",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && Sounding(app, "Pickup_ChargeUp"); },
        [](App& app, CourseState&) {
          const sound::SoundVoice* voice = VoicesOf(app, "Pickup_ChargeUp").front();
          return Unless(voice->category == sound::GameSound::kEffects &&
                            Horizontal(voice->position, CoursePlayer(app)->GetTranslate()) < 5.0f,
                        app, "the charge's sound is not an effect at the Player; " + VoicesNow(app));
        }}},
      // The gem: Vek's event for an item taken up asks the HUD for its hint, and the
      // collectable counter pops up with the count.
      {"gem_hint_on_the_hud",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && !HintShown(app, "HINT_GEM").empty(); },
        [](App& app, CourseState&) {
          auto* counter =
              dynamic_cast<game::HudCounter*>(app.GetCurrentLevelData()->HudRef->FindElement("collectable_cnt"));
          if (counter == nullptr || counter->shown != 1 || !counter->visible) {
            return Unless(false, app, "the HUD's collectable counter does not show the gem");
          }
          const std::u16string shown = HintShown(app, "HINT_GEM");
          return Unless(shown == u"A gem: collect them all", app,
                        "the gem's hint reads \"" + std::string(shown.begin(), shown.end()) + "\"");
        }}},
      // Past the ammo, the charge and the gem.
      {"pickups_taken",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {0.0f, 0.0f, 8.0f}) < 1.0f;
        },
        [](App& app, CourseState&) { return HoldsThePickups(app, "past the pickups"); }}},
      {"south_of_the_crate",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {0.0f, 0.0f, -6.0f}) < 1.5f;
        },
        {}}},
      {"beside_the_checkpoint",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {10.0f, 0.0f, -6.0f}) < 1.5f;
        },
        {}}},
      // The level script saves as the Player lands on its checkpoint from a jump: the
      // landing, played once, is still running.
      {"saved_in_a_jump",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && app.GetCurrentLevelData()->HasQuickSave; },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          bool once = false;
          for (int index : {27, 33, 29, 32, 35}) once = once || p->IsAnimationPlaying(index);
          return Unless(once, app, "saved, but not in the jump's start or its landing");
        }}},
      {"died_on_the_deadly_floor",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && !Alive(CoursePlayer(app)); },
        [](App& app, CourseState&) {
          const std::string wrong = Near(app, {kDeadly.x, 0.0f, kDeadly.z}, 3.0f, "died away from the deadly floor");
          return !wrong.empty()
                     ? wrong
                     : Unless(CoursePlayer(app)->IsAnimationPlaying(77), app, "dead without the death animation");
        }}},
      // A quarter second into the death, its animation still playing, the script takes a
      // life, loads the checkpoint and puts the Player at the respawn point, away from the
      // origin and from where the level began.
      {"respawned_at_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && Alive(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          game::LevelData* level = app.GetCurrentLevelData();
          if (level->Lives != s.combat.lives - 1) {
            return Unless(false, app,
                          "lives " + std::to_string(level->Lives) + ", not " + std::to_string(s.combat.lives - 1));
          }
          if (p->health != p->maxHealth) return Unless(false, app, "back without full health");
          const ni::NiPoint3 respawn{fixtures::kCourseRespawnAt[0], 0.0f, fixtures::kCourseRespawnAt[1]};
          const std::string wrong = Near(app, respawn, 0.5f, "not at the respawn point");
          // The checkpoint gives back what the Player held when it was saved.
          return !wrong.empty() ? wrong : HoldsThePickups(app, "back from the checkpoint");
        }}},
      // Nothing of the death holds the Player: it walks and jumps again.
      {"walks_after_respawn",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->IsAnimationPlaying(13);
        },
        [](App& app, CourseState& s) {
          s.combat.standingY = CoursePlayer(app)->GetTranslate().y;
          const ni::NiPoint3 respawn{fixtures::kCourseRespawnAt[0], 0.0f, fixtures::kCourseRespawnAt[1]};
          return Unless(Horizontal(CoursePlayer(app)->GetTranslate(), respawn) > 0.3f, app, "walking on the spot");
        }}},
      {"jumps_after_respawn",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->GetTranslate().y > s.combat.standingY + 1.0f;
        },
        {}}},
      // The goon, come with the respawn, fights: its shots wear the Player's health down.
      {"hit_by_the_goon",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->health < p->maxHealth;
        },
        [](App& app, CourseState& s) {
          game::LevelData* level = app.GetCurrentLevelData();
          if (level->GenericNpcs.empty() || level->GenericNpcs.front()->primaryAttackCount == 0) {
            return Unless(false, app, "hurt, but not by the goon's shots");
          }
          s.combat.hurtHealth = CoursePlayer(app)->health;
          return std::string();
        }}},
      // Hurt, Vek says so: his hurt line's voice plays as speech.
      {"hurt_line_voiced",
       {[](App& app, CourseState&) { return Sounding(app, "vek_hurt"); },
        [](App& app, CourseState&) {
          return Unless(VoicesOf(app, "vek_hurt").front()->category == sound::GameSound::kSpeech, app,
                        "the hurt line is not speech; " + VoicesNow(app));
        }}},
      // Far enough below full health that a heal of 25 does not reach it.
      {"worn_down_by_the_goon",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->health <= p->maxHealth - 30.0f;
        },
        {}}},
      // The health power-up, taken once the Player is hurt, heals it by its 25 ("health_small"),
      // no further than full; the HUD's gauge follows.
      {"health_taken",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          if (!Alive(p)) return false;
          const bool healed = p->health > s.combat.hurtHealth;
          if (!healed) s.combat.hurtHealth = p->health;
          return healed;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const float healed = std::min(s.combat.hurtHealth + 25.0f, p->maxHealth);
          if (std::fabs(p->health - healed) > 1e-3f) {
            return Unless(false, app, "healed from " + std::to_string(s.combat.hurtHealth) + " to " +
                                          std::to_string(p->health) + ", not " + std::to_string(healed));
          }
          auto* gauge = dynamic_cast<game::HudHealth*>(app.GetCurrentLevelData()->HudRef->FindElement("health"));
          const float shown = gauge != nullptr ? gauge->health : -1.0f;
          return Unless(std::fabs(shown - p->health / p->maxHealth) < 1e-4f, app,
                        "the HUD shows health " + std::to_string(shown));
        }}},
      // The pistol, taken up, comes out into the hand with 50 more shots.
      {"pistol_taken_out",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->GetCurrentWeapon() != nullptr;
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          if (p->GetCurrentWeapon()->DefRef->Name != "pistol") return Unless(false, app, "another weapon in hand");
          return Ammo(app, 75);
        }}},
      // Held, A fires shot after shot until the pistol is empty.
      {"pistol_fired",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->GetAmmo(0) < 75;
        },
        [](App& app, CourseState&) { return Ammo(app, CoursePlayer(app)->GetAmmo(0)); }}},
      {"pistol_emptied",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->GetAmmo(0) == 0;
        },
        [](App& app, CourseState&) { return Ammo(app, 0); }}},
      // The ammo beyond loads it again.
      {"pistol_reloaded",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && p->GetAmmo(0) > 0;
        },
        [](App& app, CourseState&) { return Ammo(app, 25); }}},
      // Past the checkpoint's load the counter moves again: the second gem counts one more
      // (a load that left the counter shut would keep it at the one restored).
      {"gem_after_the_checkpoint",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Alive(p) && Carries(p, "gem2");
        },
        [](App& app, CourseState&) {
          const int gems = app.GetCurrentLevelData()->Collectables;
          return Unless(gems == 2, app, "the second gem taken with " + std::to_string(gems) + " counted, not 2");
        }}},
      {"north_of_the_health",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {-14.0f, 0.0f, 6.0f}) < 1.5f;
        },
        {}}},
      {"west_of_the_goon",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {-9.0f, 0.0f, -4.0f}) < 1.5f;
        },
        {}}},
      // The last death: every life goes and the death screen follows.
      {"death_screen",
       {[](App& app, CourseState&) { return app.current != nullptr && app.current == app.deathContext; }, {}}},
      {"death_screen_shown",
       {[](App& app, CourseState&) { return app.current == app.deathContext; },
        [](App& app, CourseState& s) {
          if (s.golden) ExpectCourseGolden(app, "death-screen.png");
          // The screen takes its game-over voice in the player's language, and keeps it silent.
          const char* voice = "Localized\\English\\menu\\voice\\GameOver";
          return Unless(HoldsSample(app, voice) && !Sounding(app, voice), app,
                        "the game-over voice is not loaded, or it plays; " + VoicesNow(app));
        }}},
      // A pressed once its first 2.5 s are over ends the death screen at once, at any frame
      // rate; left alone it would run to 3 s.
      {"death_screen_left_on_a", {[](App& app, CourseState&) { return app.current != app.deathContext; }, {}}},
  });
}

}  // namespace zov::testing
