// The course's camera modes set by the level script, and the level's end.
#include <cmath>
#include <cstring>
#include <string>

#include "app/BreakdownScreen.h"
#include "app/MemcardManager.h"
#include "characters/Player.h"
#include "script/TriggerManager.h"
#include "shell/App.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/shell/CourseAnswers.h"
#include "tests/shell/CourseCheckPoints.h"
#include "tests/shell/ScriptedPad.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/StageRecords.h"

namespace zov::testing {

using game::Camera;
using game::app::App;
using game::app::BreakdownScreen;

namespace {

Camera* LevelCamera(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr ? level->CameraRef.get() : nullptr;
}

bool InScriptedLevelWithMode(App& app, std::int32_t mode) {
  Camera* camera = LevelCamera(app);
  return PlayingLevel(app, fixtures::kCourseScriptedLevel) && CoursePlayer(app) != nullptr && camera != nullptr &&
         camera->GetMode() == mode;
}

// Where the level's TriggerManager puts the named place.
ni::NiPoint3 Place(App& app, const char* name) {
  game::LevelData* level = app.GetCurrentLevelData();
  game::Trigger* entry = level->TriggerManagerRef->Find(name);
  return entry != nullptr ? level->TriggerManagerRef->GetPosition(entry) : ni::NiPoint3{1e9f, 1e9f, 1e9f};
}

float Distance(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

ni::NiPoint3 FixedVector() {
  const float* v = fixtures::kCourseFixedVector;
  return {v[0], v[1], v[2]};
}

// Empty when the camera is in `mode`, placed at `from` (within `slack`) and looks at the
// Player (horizontally within `lookSlack`; a negative one asks nothing), else what differs.
std::string CameraIs(App& app, std::int32_t mode, const ni::NiPoint3& from, float slack, float lookSlack) {
  Camera* camera = LevelCamera(app);
  game::Player* p = CoursePlayer(app);
  if (camera == nullptr || p == nullptr) return "no camera or no Player; " + Describe(app);
  std::string wrong;
  if (camera->GetMode() != mode) wrong += "mode " + std::to_string(camera->GetMode()) + "; ";
  if (Distance(camera->GetPosition(), from) > slack) {
    wrong += "placed at " + Point(camera->GetPosition()) + ", not " + Point(from) + "; ";
  }
  if (lookSlack >= 0.0f && Horizontal(camera->GetLookAt(), p->GetTranslate()) > lookSlack) {
    wrong += "looks at " + Point(camera->GetLookAt()) + ", not at the Player; ";
  }
  return wrong.empty() ? wrong : wrong + Describe(app);
}

std::string FollowsThePlayerAlongTheVector(App& app) {
  Camera* camera = LevelCamera(app);
  const ni::NiPoint3 v = FixedVector();
  const ni::NiPoint3 got = camera->GetFixedVector();
  if (Distance(got, v) > 1e-4f) return "the fixed vector is " + Point(got) + "; " + Describe(app);
  if (camera->GetViewObject() != CoursePlayer(app)) return "the fixed vector's object is not the Player; " + Describe(app);
  // Across the floor the camera keeps the vector from the Player; its height is the
  // chase's look height above the Player plus the vector's drop.
  const ni::NiPoint3 feet = CoursePlayer(app)->GetTranslate();
  const ni::NiPoint3 eye = camera->GetPosition();
  if (eye.y < feet.y - v.y) return "the camera is below the vector's height; " + Describe(app);
  return CameraIs(app, Camera::kFixedVector, {feet.x - v.x, eye.y, feet.z - v.z}, 1.5f, -1.0f);
}

}  // namespace

void AddScriptedCheckPoints(CheckPointTable& table) {
  table.insert({
      {"scripted_level_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, fixtures::kCourseScriptedLevel) && CoursePlayer(app); },
        [](App& app, CourseState& s) {
          s.scripted.start = CoursePlayer(app)->GetTranslate();
          return Unless(LevelCamera(app)->GetMode() == Camera::kChase, app, "the level starts off the chase");
        }}},
      // The fixed vector on the Player: across the floor the camera sits at the Player less
      // the vector once it has blended there, and looks at the Player.
      {"fixed_vector_on_player",
       {[](App& app, CourseState&) {
          if (!InScriptedLevelWithMode(app, Camera::kFixedVector)) return false;
          const ni::NiPoint3 wanted = CoursePlayer(app)->GetTranslate() - FixedVector();
          return Horizontal(LevelCamera(app)->GetPosition(), wanted) < 1.5f;
        },
        [](App& app, CourseState&) { return FollowsThePlayerAlongTheVector(app); }}},
      // Past the box whose fixed vector names an entry without an object: the mode, the
      // vector and its object stay.
      {"fixed_vector_without_object",
       {[](App& app, CourseState&) {
          return PlayingLevel(app, fixtures::kCourseScriptedLevel) && CoursePlayer(app) &&
                 CoursePlayer(app)->GetTranslate().z > 10.5f;
        },
        [](App& app, CourseState&) { return FollowsThePlayerAlongTheVector(app); }}},
      {"static_camera",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kStatic); },
        [](App& app, CourseState&) {
          const float d = Distance(LevelCamera(app)->GetPosition(), Place(app, "StaticPost"));
          return Unless(d < 1e-3f, app, "the static camera is not at its post");
        }}},
      // The static camera that looks at the Player keeps its post and turns after the Player
      // as it walks on: checked once the Player is 2 on from where the mode found it.
      {"static_look_at",
       {[](App& app, CourseState& s) {
          if (!InScriptedLevelWithMode(app, Camera::kStaticLookAt)) return false;
          const ni::NiPoint3 feet = CoursePlayer(app)->GetTranslate();
          if (!s.scripted.looking) s.scripted.lookFrom = feet;
          s.scripted.looking = true;
          return Horizontal(feet, s.scripted.lookFrom) >= 2.0f;
        },
        [](App& app, CourseState&) {
          return CameraIs(app, Camera::kStaticLookAt, Place(app, "LookPost"), 1e-3f, 0.5f);
        }}},
      // The side camera keeps to the Player's side away from its anchor, "SideA".
      {"side_camera",
       {[](App& app, CourseState& s) {
          if (!InScriptedLevelWithMode(app, Camera::kSide)) return false;
          return ++s.scripted.sideFrames >= 20;
        },
        [](App& app, CourseState&) {
          const ni::NiPoint3 p = CoursePlayer(app)->GetTranslate();
          const ni::NiPoint3 a = Place(app, "SideA");
          const ni::NiPoint3 eye = LevelCamera(app)->GetPosition();
          const float along = (eye.x - p.x) * (a.x - p.x) + (eye.z - p.z) * (a.z - p.z);
          const std::string wrong = Unless(along < 0.0f, app, "the side camera is on the anchor's side");
          if (!wrong.empty()) return wrong;
          return Unless(Horizontal(LevelCamera(app)->GetLookAt(), p) < 1.0f, app, "the side camera looks away");
        }}},
      {"chase_by_script",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kChase); },
        [](App& app, CourseState&) {
          return Unless(LevelCamera(app)->GetViewObject() == CoursePlayer(app), app, "the chase is not on the Player");
        }}},
      {"path_to_static",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kPathToStaticTarget); }, {}}},
      // At the path's end the camera stays there, looking at the Player.
      {"path_to_static_end",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kStaticLookAt); },
        [](App& app, CourseState&) {
          return CameraIs(app, Camera::kStaticLookAt, Place(app, "PathEnd"), 1e-3f, 0.5f);
        }}},
      {"path_to_chase",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kPathToChase); }, {}}},
      {"path_to_chase_end",
       {[](App& app, CourseState&) { return InScriptedLevelWithMode(app, Camera::kChase); },
        [](App& app, CourseState&) {
          return Unless(LevelCamera(app)->GetViewObject() == CoursePlayer(app), app, "the path did not end on the chase");
        }}},
      // The rail camera runs on the rail south of the floor, looking at the Player's point
      // on it.
      {"rail_camera",
       {[](App& app, CourseState& s) {
          if (!InScriptedLevelWithMode(app, Camera::kRail)) return false;
          return ++s.scripted.railFrames >= 20;
        },
        [](App& app, CourseState&) {
          Camera* camera = LevelCamera(app);
          game::Player* p = CoursePlayer(app);
          if (camera->GetRailTarget() != p->Node.Get()) return "the rail follows another node; " + Describe(app);
          const game::AiNet* rail = app.GetCurrentLevelData()->FindAiNet("CamRail");
          const float railZ = rail->Nodes.front().Position.z;
          const ni::NiPoint3 eye = camera->GetPosition(), look = camera->GetLookAt();
          return Unless(std::fabs(eye.z - railZ) < 1.5f && std::fabs(look.z - railZ) < 1.5f &&
                            std::fabs(look.x - p->GetTranslate().x) < 1.5f,
                        app, "the rail camera is at " + Point(eye) + " looking at " + Point(look));
        }}},
      // The script ends the level at its last box: the end-of-level screen comes up with its
      // request as the next level; the old level still stands.
      {"scripted_level_end",
       {[](App& app, CourseState&) { return app.breakdownScreen && app.breakdownScreen->visible; },
        [](App& app, CourseState&) {
          return Unless(LevelName(app) == fixtures::kCourseScriptedLevel &&
                            std::strcmp(app.pendingLevel, fixtures::kCourseScriptedNextLevel) == 0,
                        app, std::string("next level '") + app.pendingLevel + "'");
        }}},
      {"continue_chosen",
       {[](App& app, CourseState&) {
          return app.breakdownScreen && app.breakdownScreen->choice == BreakdownScreen::kContinue;
        },
        {}}},
      // A on continue sounds the select, and the prompt opening on "no" sounds its scroll.
      {"continue_prompt_sounds",
       {[](App& app, CourseState&) { return Sounding(app, "menu/select"); },
        [](App& app, CourseState&) {
          return Unless(Sounding(app, "menu/scroll.wav"), app, "the prompt chose its answer silently; " + VoicesNow(app));
        }}},
      // Moving the prompt's choice to "yes" scrolls again.
      {"prompt_yes_scrolls",
       {[](App& app, CourseState&) { return Sounding(app, "menu/scroll.wav"); },
        [](App& app, CourseState&) {
          return Unless(game::app::GetMemcardManager(app)->dialog.selection == game::app::DialogMenu::kYes, app,
                        "a scroll without \"yes\" chosen");
        }}},
      // Continue asks first. The prompt's box takes its answer only once it has opened, and
      // it opens with the second answer, "no", chosen.
      {"continue_prompt",
       {[](App& app, CourseState&) {
          game::app::MemcardManager* manager = game::app::GetMemcardManager(app);
          return app.breakdownScreen && app.breakdownScreen->confirm == BreakdownScreen::kConfirmContinue &&
                 manager != nullptr && manager->dialog.IsIdle();
        },
        [](App& app, CourseState&) {
          return Unless(game::app::GetMemcardManager(app)->dialog.selection == game::app::DialogMenu::kNo, app,
                        "the prompt opens with \"yes\" chosen");
        }}},
      // The level the script asked for loads; the exit code's requests, made as the old level
      // was torn down, came to nothing.
      {"next_level_as_asked",
       {[](App& app, CourseState&) {
          return Playing(app) && LevelName(app) != fixtures::kCourseScriptedLevel; },
        [](App& app, CourseState& s) {
          if (CoursePlayer(app) != nullptr) s.scripted.nextStart = CoursePlayer(app)->GetTranslate();
          return Unless(LevelName(app) == fixtures::kCourseScriptedNextLevel && app.pendingLevel[0] == '\0' &&
                            !app.progressText.replay && CoursePlayer(app) != nullptr,
                        app, std::string("pending level '") + app.pendingLevel + "', replay " +
                                 std::to_string(app.progressText.replay));
        }}},
      {"next_level_plays",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), s.scripted.nextStart) > 1.0f;
        },
        [](App& app, CourseState&) {
          return Unless(LevelName(app) == fixtures::kCourseScriptedNextLevel && app.pendingLevel[0] == '\0', app,
                        "another level");
        }}},
  });
}

}  // namespace zov::testing
