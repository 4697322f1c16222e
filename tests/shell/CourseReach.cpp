// The course's reach beyond its first parts: a respawn with no checkpoint saved and the
// ladder taken from its foot ("Level6-1"), the extra life of the 25th gem and none of the
// 26th ("Level6-8").
#include <cmath>
#include <string>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudText.h"
#include "shell/App.h"
#include "tests/fixtures/CourseReachLevels.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "base/GameGlobals.h"
#include "world/Camera.h"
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

// Whether the Player's feet are within a unit of `at` over the floor.
bool Beside(App& app, const ni::NiPoint3& at) {
  game::Player* p = CoursePlayer(app);
  return p != nullptr && Horizontal(p->GetTranslate(), at) < 1.0f;
}

// The camera's view direction flattened onto the floor, of length 1.
ni::NiPoint3 FloorView(App& app) {
  game::Camera& camera = *app.GetCurrentLevelData()->CameraRef;
  const ni::NiPoint3 eye = camera.GetPosition(), at = camera.GetLookAt();
  ni::NiPoint3 view{at.x - eye.x, 0.0f, at.z - eye.z};
  ni::NiPoint3::Normalize(view);
  return view;
}

}  // namespace

void AddReachCheckPoints(CheckPointTable& table) {
  table.insert({
      {"course_level_again",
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

      // The ladder at (-10, 0, 0), heading 0, 20 high: its axis is +x, the Player climbs at
      // its foot point less the def's bound depth along the axis, facing it.
      {"north_east_of_the_ladder",
       {[](App& app, CourseState&) { return Beside(app, {-6.0f, 0.0f, 5.0f}); }, {}}},
      {"north_west_of_the_ladder",
       {[](App& app, CourseState&) { return Beside(app, {-14.0f, 0.0f, 5.0f}); }, {}}},
      {"west_of_the_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {-14.0f, 0.0f, 0.0f}) < 1.0f;
        },
        [](App& app, CourseState&) {
          return Unless(CoursePlayer(app)->onLadder == 0, app, "on a ladder on the way to its foot");
        }}},
      {"on_the_ladder_from_its_foot",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->onLadder != 0;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 f = p->GetTranslate();
          s.reach.climbFrom = f;
          s.reach.climbClock = p->clock;
          const float x = -10.0f - p->characterDef->boundDepth;
          if (p->ladderFromTop != 0 || f.y > 1.0f) return Unless(false, app, "not taken from its foot");
          if (std::fabs(f.x - x) > 0.01f || std::fabs(f.z) > 0.01f) {
            return Unless(false, app, "not at the climbing point (" + std::to_string(x) + ", 0)");
          }
          return Unless(p->rotation.GetColumn(0).x > 0.999f, app, "not facing the ladder");
        }}},
      // Once begun, the climb goes on by itself at the def's climb speed a tick.
      {"climbs_the_ladder",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->onLadder != 0 && p->GetTranslate().y > s.reach.climbFrom.y + 3.0f;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const float ticks = std::round((p->clock - s.reach.climbClock) / game::TickLength);
          const float rise = p->GetTranslate().y - s.reach.climbFrom.y;
          const float expected = ticks * p->characterDef->ladderClimbSpeed;
          return Unless(p->climbingUp != 0 && std::fabs(rise - expected) < 1e-3f, app,
                        "climbed " + std::to_string(rise) + " in " + std::to_string(ticks) + " ticks, not " +
                            std::to_string(expected));
        }}},
      // B on the ladder jumps off it: the body leaves at (5, 2, 0) along the ladder's axis
      // (the horizontal part halved each tick, so it drops almost where it was), and the
      // ladder search rests.
      {"jumped_off_the_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->onLadder == 0;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 f = p->GetTranslate();
          s.reach.jumpedOff = f;
          if (f.y < s.reach.climbFrom.y + 3.0f) return Unless(false, app, "off the ladder below where it climbed to");
          const ni::NiPoint3 v = p->lastVelocity;
          return Unless(v.x > 0.0f && std::fabs(v.z) < 1e-3f && p->ladderSearchTimer < 1.0f, app,
                        "not jumping off along the ladder's axis (velocity " + std::to_string(v.x) + ", " +
                            std::to_string(v.y) + ", " + std::to_string(v.z) + ")");
        }}},
      {"landed_off_the_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y < 0.1f;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          // The fall passes the ladder within its search radius: resting for a second, the
          // search does not take it again, and nothing pulls the Player back to the ladder.
          return Unless(p->onLadder == 0 && p->GetTranslate().x >= s.reach.jumpedOff.x, app,
                        "not landed on from the jump off");
        }}},

      // The right stick's click: the camera looks from the Player's eyes, its def's eye height
      // over the feet.
      {"first_person",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->firstPerson;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          game::Camera& camera = *app.GetCurrentLevelData()->CameraRef;
          const ni::NiPoint3 eye = camera.GetPosition();
          s.reach.view = FloorView(app);
          const ni::NiPoint3 f = p->GetTranslate();
          if (camera.GetMode() != 3) return Unless(false, app, "camera mode " + std::to_string(camera.GetMode()));
          return Unless(Horizontal(eye, f) < 1e-3f && std::fabs(eye.y - f.y - p->characterDef->fpsHeight) < 1e-3f, app,
                        "the eye at (" + std::to_string(eye.x) + ", " + std::to_string(eye.y) + ", " +
                            std::to_string(eye.z) + ")");
        }}},
      // A second click leaves it: the Player turned to where the view looked, the chase back.
      {"first_person_left",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && !p->firstPerson;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 facing = p->rotation.GetColumn(0);
          if (app.GetCurrentLevelData()->CameraRef->GetMode() == 3) return Unless(false, app, "the camera still in mode 3");
          return Unless(s.reach.view.x * facing.x + s.reach.view.z * facing.z > 0.99f, app,
                        "not facing where the view looked");
        }}},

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
      // The one after it counts, and earns no life of its own.
      {"no_life_at_the_26th_gem",
       {[](App& app, CourseState&) { return app.GetCurrentLevelData()->Collectables >= 26; },
        [](App& app, CourseState& s) {
          const int gems = app.GetCurrentLevelData()->Collectables;
          if (gems != 26) return Unless(false, app, std::to_string(gems) + " gems counted, not 26");
          return Lives(app, s.reach.lives + 1);
        }}},
  });
}

}  // namespace zov::testing
