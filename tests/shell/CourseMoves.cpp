// The course's first level, "Level6-1": walking, running, jumps and the ladders.
#include <algorithm>
#include <cmath>
#include <string>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "app/FrontendContext.h"
#include "shell/App.h"
#include "tests/shell/ScriptedPad.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseAnswers.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

namespace {

// Whether the point lies over the pool's triangle.
bool InPool(const ni::NiPoint3& p) {
  const auto& c = fixtures::kPool.corners;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const auto& a = c[i];
    const auto& b = c[(i + 1) % 3];
    const float side = (b[0] - a[0]) * (p.z - a[1]) - (b[1] - a[1]) * (p.x - a[0]);
    inside = inside && side <= 0.0f;
  }
  return inside;
}

// How near the chase's look height has come to the Player's once it stood a few seconds:
// the look point closes in on its goal by a damped step each tick (a twentieth of the gap
// and of its last step), so a rise of the deck's 10 units leaves some hundredths after
// the wait on the deck.
constexpr float kLookSettled = 0.1f;

// The Player's speed over the floor is `speed`, to within the stick's quantisation.
std::string Speed(App& app, float speed) {
  const ni::NiPoint3 v = CoursePlayer(app)->lastVelocity;
  const float actual = std::hypot(v.x, v.z);
  return Unless(std::fabs(actual - speed) < 0.1f, app,
                "moving at " + std::to_string(actual) + " a second, not " + std::to_string(speed));
}

}  // namespace

void AddMoveCheckPoints(CheckPointTable& table) {
  table.insert({
      {"front_end", {[](App& app, CourseState&) { return app.current == app.frontendContext; }, {}}},
      {"new_game", {[](App& app, CourseState&) { return PlayingLevel(app, "Level1-1"); }, {}}},
      {"course_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState& s) {
          s.moves.start = CoursePlayer(app)->GetTranslate();
          return std::string();
        }}},
      {"walking",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsAnimationPlaying(13);
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          if (Horizontal(p->GetTranslate(), s.moves.start) <= 0.5f) return Unless(false, app, "walking on the spot");
          // The stick at 0.7 reads 0.65 through the pad's dead zone (0.4) and gain (1.3), between
          // the walk and the full thresholds: the run speed less the sneak speed, times 0.65
          // (15 - 5 = 10 for the course's Vek, so 6.5).
          return Speed(app, (p->characterDef->runSpeed - p->characterDef->sneakSpeed) * 0.65f);
        }}},
      // Faster than a walk goes: the stick pushed all the way runs at the run speed.
      {"running",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && std::hypot(p->lastVelocity.x, p->lastVelocity.z) > p->characterDef->walkSpeed + 1.0f;
        },
        [](App& app, CourseState&) { return Speed(app, CoursePlayer(app)->characterDef->runSpeed); }}},
      // On the run the feet sound, with the samples of the metal floor, where the Player is.
      {"footsteps_on_the_floor",
       {[](App& app, CourseState&) { return Sounding(app, "footsteps/"); },
        [](App& app, CourseState&) {
          const sound::SoundVoice* voice = VoicesOf(app, "footsteps/").front();
          return Unless(NameHolds(voice->sample->name, "footsteps/metal") &&
                            Horizontal(voice->position, CoursePlayer(app)->GetTranslate()) < 3.0f,
                        app, "footsteps of another floor, or away from the Player; " + VoicesNow(app));
        }}},
      {"standing",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsOnGround() && (p->IsAnimationPlaying(0) || p->IsAnimationPlaying(98));
        },
        [](App& app, CourseState& s) {
          s.moves.standingY = CoursePlayer(app)->GetTranslate().y;
          s.moves.standingLook = app.GetCurrentLevelData()->CameraRef->GetLookAt().y;
          return std::string();
        }}},
      // Above its start the jump holds the chase: the look point keeps its height.
      {"jump_hold",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().y > s.moves.standingY + 1.0f;
        },
        [](App& app, CourseState& s) {
          const float look = app.GetCurrentLevelData()->CameraRef->GetLookAt().y;
          return Unless(std::fabs(look - s.moves.standingLook) < 0.05f, app,
                        "the chase's look point rose from " + std::to_string(s.moves.standingLook) + " to " +
                            std::to_string(look));
        }}},
      // Every jump of this level rises by its start's root motion, 4 units whatever the speed
      // (the jump starts' root keys lift the body from 3 to 7), before gravity takes it.
      {"landed",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          if (p == nullptr) return false;
          s.moves.peakY = std::max(s.moves.peakY, p->GetTranslate().y);
          return p->IsOnGround() && p->GetTranslate().y < s.moves.standingY + 0.1f;
        },
        [](App& app, CourseState& s) {
          const float rise = s.moves.peakY - s.moves.standingY;
          s.moves.peakY = -1e9f;
          return Unless(std::fabs(rise - 4.0f) < 0.25f, app, "the jump rose " + std::to_string(rise) + ", not 4");
        }}},
      // A jump from standing leaves the floor as one on the move does.
      {"standing_jump_rises",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().y > s.moves.standingY + 1.0f;
        },
        {}}},
      {"landing",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsLanding();
        },
        [](App& app, CourseState& s) {
          s.moves.landingStart = CoursePlayer(app)->clock;
          return std::string();
        }}},
      // The jump pressed on landing: the landing runs three times as fast and the jump follows
      // as soon as it ends, well within the landing's own half second.
      {"jump_from_the_landing",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().y > s.moves.standingY + 1.0f;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const float since = p->clock - s.moves.landingStart;
          return Unless(since < 0.45f, app, "the jump left " + std::to_string(since) + " s into the landing");
        }}},
      {"ledge_grab",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->ledgeHang != 0;
        },
        [](App& app, CourseState&) {
          const ni::NiPoint3 f = CoursePlayer(app)->GetTranslate();
          // Off the floor below the top, outside one of the two faces.
          const bool outside = f.x < fixtures::kDeck.x0 || f.z < fixtures::kDeck.z0;
          return Unless(f.y > 0.5f && f.y < fixtures::kDeck.height && outside, app, "not hanging at the deck's face");
        }}},
      {"ledge_climb",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->ledgeClimbUp != 0 && p->IsAnimationPlaying(41);
        },
        {}}},
      // The climb ended on the top, the ledge let go.
      {"on_the_deck",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && !p->OnLadderOrLedge() && !p->IsAnimationPlaying(41) && p->IsOnGround();
        },
        [](App& app, CourseState&) {
          const ni::NiPoint3 f = CoursePlayer(app)->GetTranslate();
          return Unless(f.y > fixtures::kDeck.height - 0.5f && f.z > fixtures::kDeck.z0, app, "not up on the deck");
        }}},
      // Out of the water the chase's look point follows the Player's height: standing on the
      // deck a while, it has come up to the feet raised by the camera's look height (a look
      // point held as in water would have stayed down at the floor's).
      {"look_point_up_on_the_deck",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y > fixtures::kDeck.height - 0.5f;
        },
        [](App& app, CourseState&) {
          const game::Camera& camera = *app.GetCurrentLevelData()->CameraRef;
          const float look = camera.GetLookAt().y;
          const float wanted = CoursePlayer(app)->GetTranslate().y + camera.GetLookHeight();
          return Unless(std::fabs(look - wanted) < kLookSettled, app,
                        "the chase looks at height " + std::to_string(look) + ", not " + std::to_string(wanted));
        }}},
      {"fell_to_the_floor",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y < 1.0f;
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Unless(p->IsLanding(), app, "no landing after the fall");
        }}},
      {"jumps_after_the_fall",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().y > 1.0f && p->IsJumpStarting();
        },
        {}}},
      {"in_the_water",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->splashSpawned;
        },
        [](App& app, CourseState& s) {
          s.moves.waterLook = app.GetCurrentLevelData()->CameraRef->GetLookAt().y;
          return Unless(InPool(CoursePlayer(app)->GetTranslate()), app, "in water outside the pool");
        }}},
      // Standing in the water for half a second: the chase has drifted round behind the
      // Player's facing, as it does only in water.
      {"camera_behind_in_the_water",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const bool still = p != nullptr && p->splashSpawned && std::hypot(p->lastVelocity.x, p->lastVelocity.z) < 0.5f;
          if (!still) s.moves.stillInWaterSince = -1.0f;
          if (still && s.moves.stillInWaterSince < 0.0f) s.moves.stillInWaterSince = p->clock;
          return still && p->clock - s.moves.stillInWaterSince >= 0.5f;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 eye = app.GetCurrentLevelData()->CameraRef->GetPosition();
          const ni::NiPoint3 foot = p->GetTranslate();
          const ni::NiPoint3 facing = p->rotation.GetColumn(0);
          const float back = Horizontal(eye, foot);
          const float along = ((eye.x - foot.x) * facing.x + (eye.z - foot.z) * facing.z) / std::max(back, 1e-3f) /
                              std::max(std::hypot(facing.x, facing.z), 1e-3f);
          if (s.golden) ExpectCourseGolden(app, "in-the-water.png");
          if (along >= -0.9f) {
            return Unless(false, app, "the camera is not behind the Player in the water (cosine " + std::to_string(along) + ")");
          }
          // In the water the look point stays level at the height it had as the Player came
          // in, though the Player stands on the pool's surface, kPool.height above the floor.
          const game::Camera& camera = *app.GetCurrentLevelData()->CameraRef;
          const float look = camera.GetLookAt().y;
          const float following = foot.y + camera.GetLookHeight();
          return Unless(std::fabs(look - s.moves.waterLook) < 1e-3f && following - look > 0.25f * fixtures::kPool.height,
                        app,
                        "in the water the chase looks at height " + std::to_string(look) + ", not level at " +
                            std::to_string(s.moves.waterLook) + " (the Player's look height is " +
                            std::to_string(following) + ")");
        }}},
      {"out_of_the_water",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && !p->splashSpawned;
        },
        [](App& app, CourseState&) {
          return Unless(!InPool(CoursePlayer(app)->GetTranslate()), app, "out of the water inside the pool");
        }}},
      // Names 1 to 8 are the idle variants beside the plain stand 0; 9 to 12 the fidgets.
      {"idle_variant",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          if (p == nullptr) return false;
          for (int i = 1; i <= 12; ++i) {
            if (p->IsAnimationPlaying(i)) return true;
          }
          return false;
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Unless(p->idleTime >= 12.0f && p->IsOnGround(), app,
                        "an idle variant after " + std::to_string(p->idleTime) + " s without input");
        }}},
      {"in_line_with_the_sunk_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().z < fixtures::kSunkLadderZ + 1.5f;
        },
        {}}},
      // Close enough that a jump lands on the ladder's top.
      {"near_sunk_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->GetTranslate().x > fixtures::kSunkLadderX - 4.5f;
        },
        {}}},
      {"ladder_from_top",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->ladderFromTop != 0;
        },
        [](App& app, CourseState& s) {
          s.moves.wasOnLadder = true;
          return Unless(std::fabs(CoursePlayer(app)->GetTranslate().y) < 0.5f, app, "not at the ladder's top");
        }}},
      // The climb from the top played through: the Player holds on the ladder, free to climb.
      {"on_the_ladder",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->ladderFromTop == 0 && p->onLadder != 0;
        },
        [](App& app, CourseState& s) {
          if (s.golden) ExpectCourseGolden(app, "on-the-ladder.png");
          return std::string();
        }}},
      {"ladder_top_exit",
       {[](App& app, CourseState& s) {
          // Off for a quarter second: the tick between the climb and the exit does not count.
          game::Player* p = CoursePlayer(app);
          const bool off = p != nullptr && s.moves.wasOnLadder && p->onLadder == 0 && p->ladderTopExit == 0;
          s.moves.offLadderFrames = off ? s.moves.offLadderFrames + 1 : 0;
          return s.moves.offLadderFrames >= 15;
        },
        [](App& app, CourseState&) {
          return Unless(CoursePlayer(app)->GetTranslate().y > -0.5f, app, "not out at the ladder's top");
        }}},
      {"walks_again",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && (p->IsAnimationPlaying(13) || p->IsAnimationPlaying(14));
        },
        {}}},
    });
}

}  // namespace zov::testing
