// The course's reach beyond its first parts: a respawn with no checkpoint saved ("Level6-1")
// and the extra life of the 25th gem ("Level6-8").
#include <string>

#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudText.h"
#include "shell/App.h"
#include "tests/fixtures/CourseReachLevels.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

namespace {

bool Living(game::Player* p) { return p != nullptr && p->health > 0.0f; }

// The level's lives are `lives`.
std::string Lives(App& app, int lives) {
  const int now = app.GetCurrentLevelData()->Lives;
  return Unless(now == lives, app, "lives " + std::to_string(now) + ", not " + std::to_string(lives));
}

}  // namespace

void AddReachCheckPoints(CheckPointTable& table) {
  table.insert({
      {"respawn_level_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState& s) {
          s.reach.start = CoursePlayer(app)->GetTranslate();
          s.reach.lives = app.GetCurrentLevelData()->Lives;
          return std::string();
        }}},
      // No checkpoint has been saved: what the respawn restores is its own doing.
      {"died_before_any_save",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && !Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          s.reach.died = CoursePlayer(app)->GetTranslate();
          const auto& deadly = fixtures::kFloorPatches[1];
          if (Horizontal(s.reach.died, {deadly.x, 0.0f, deadly.z}) > 3.0f) {
            return Unless(false, app, "died away from the deadly floor");
          }
          return Unless(!app.GetCurrentLevelData()->HasQuickSave, app, "a checkpoint was saved");
        }}},
      // A quarter second into the death the level's script takes a life and puts the Player
      // at "Start": back with full health, its death over, a life less.
      {"respawned_without_a_save",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          if (p->health != p->maxHealth) {
            return Unless(false, app, "back with health " + std::to_string(p->health) + " of " + std::to_string(p->maxHealth));
          }
          if (Horizontal(p->GetTranslate(), s.reach.start) > 1.0f) return Unless(false, app, "not back at the start");
          if (p->IsAnimationPlaying(77)) return Unless(false, app, "still in the death animation");
          return Lives(app, s.reach.lives - 1);
        }}},
      {"walks_after_a_respawn_without_a_save",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Living(p) && p->IsAnimationPlaying(13);
        },
        {}}},

      {"gems_level_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, fixtures::kCourseGemsLevel) && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState& s) {
          s.reach.lives = app.GetCurrentLevelData()->Lives;
          return Unless(app.GetCurrentLevelData()->Collectables == 0, app, "gems counted before any was taken");
        }}},
      {"at_the_gem_row",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {fixtures::kCourseGemRowX0 - 2.0f, 0.0f,
                                                                fixtures::kCourseGemRowZ}) < 1.0f;
        },
        {}}},
      // Each gem counts one; 24 earn nothing.
      {"gems_before_the_25th",
       {[](App& app, CourseState&) { return app.GetCurrentLevelData()->Collectables >= 24; },
        [](App& app, CourseState& s) {
          const int gems = app.GetCurrentLevelData()->Collectables;
          if (gems != 24) return Unless(false, app, std::to_string(gems) + " gems counted at once, not 24");
          return Lives(app, s.reach.lives);
        }}},
      // The 25th earns a life, and the HUD's "1up" shows.
      {"extra_life_at_the_25th_gem",
       {[](App& app, CourseState&) { return app.GetCurrentLevelData()->Collectables >= 25; },
        [](App& app, CourseState& s) {
          game::LevelData* level = app.GetCurrentLevelData();
          if (level->Collectables != 25) {
            return Unless(false, app, std::to_string(level->Collectables) + " gems counted, not 25");
          }
          auto* up = dynamic_cast<game::HudText*>(level->HudRef->FindElement("1up"));
          if (up == nullptr || up->ticket < 0) return Unless(false, app, "no \"1up\" on the HUD");
          return Lives(app, s.reach.lives + 1);
        }}},
  });
}

}  // namespace zov::testing
