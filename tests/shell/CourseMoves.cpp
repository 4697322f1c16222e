// The course's first level, "Level6-1": walking, running, jumps and the ladders.
#include <cmath>
#include <string>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "app/FrontendContext.h"
#include "shell/App.h"
#include "tests/shell/ScriptedPad.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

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
          return Unless(Horizontal(CoursePlayer(app)->GetTranslate(), s.moves.start) > 0.5f, app, "walking on the spot");
        }}},
      // Faster than a walk goes.
      {"running",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && std::hypot(p->lastVelocity.x, p->lastVelocity.z) > p->characterDef->walkSpeed + 1.0f;
        },
        {}}},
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
      {"landed",
       {[](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y < s.moves.standingY + 0.1f;
        },
        {}}},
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
          return Unless(f.y > 0.5f && f.y < fixtures::kDeck.height && f.z < fixtures::kDeck.z0, app,
                        "not hanging at the deck's face");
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
        [](App& app, CourseState& s) {
          const ni::NiPoint3 f = CoursePlayer(app)->GetTranslate();
          return Unless(f.y > fixtures::kDeck.height - 0.5f && f.z > fixtures::kDeck.z0, app, "not up on the deck");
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
