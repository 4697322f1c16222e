// The course's turns for Yssel and Krosso, where their moves differ from Vek's, and the rides.
#include <algorithm>
#include <cmath>
#include <string>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "scene/NiCamera.h"
#include "shell/App.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/RodentRide.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

namespace {

// The stick course.pad pushes with the right trigger for Yssel's dodge: half right, half
// forward.
constexpr float kDodgeStickX = 0.7f;
constexpr float kDodgeStickY = 0.7f;

game::Player* Hero(App& app, const char* level, std::uint32_t type) {
  game::Player* p = PlayingLevel(app, level) ? CoursePlayer(app) : nullptr;
  return p != nullptr && p->characterType == type ? p : nullptr;
}

bool PlaysAny(game::Player* p, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (p->IsAnimationPlaying(i)) return true;
  }
  return false;
}

// The idle, or its variant.
bool Standing(game::Player* p) { return p->IsAnimationPlaying(0) || p->IsAnimationPlaying(98); }

// The time Krosso has, after his punch's length has run, to be a unit on from where it began
// with the stick pushed: a unit at his def's walk speed, and a quarter second for the walk to
// take over.
float KrossoWalkAgain(const game::Player& p) { return 1.0f / p.characterDef->walkSpeed + 0.25f; }

// The floor direction the stick points to as the camera shows it: up is the camera's view
// across the floor, right its right.
ni::NiPoint3 StickOnTheFloor(App& app, float x, float y) {
  const game::LevelData* level = app.GetCurrentLevelData();
  const ni::NiCamera* view = level != nullptr && level->CameraRef ? level->CameraRef->GetNiCamera() : nullptr;
  if (view == nullptr) return {};
  ni::NiPoint3 ahead = view->world.rotation.GetColumn(0);
  ni::NiPoint3 side = view->world.rotation.GetColumn(2);
  ahead.y = side.y = 0.0f;
  ni::NiPoint3::Normalize(ahead);
  ni::NiPoint3::Normalize(side);
  ni::NiPoint3 d = ahead * y + side * x;
  ni::NiPoint3::Normalize(d);
  return d;
}

}  // namespace

void AddHeroCheckPoints(CheckPointTable& table) {
  table.insert({
      // The stage makes Yssel at its start, with her archive.
      {"yssel_start",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseYsselLevel, 2);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y < 0.1f && Standing(p);
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          s.heroes.facing = p->rotation.GetColumn(0);
          return Unless(p->modelName == "Yssel" && Horizontal(p->GetTranslate(), {}) < 1.0f, app,
                        "not Yssel at the start");
        }}},
      // With the right trigger held and the stick pushed, she dodges towards the stick,
      // turned first: forward and back along it, or to a side square to it, by how she
      // faced it.
      {"yssel_dodge_turns_to_the_stick",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseYsselLevel, 2);
          return p != nullptr && PlaysAny(p, 94, 97);
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 d = StickOnTheFloor(app, kDodgeStickX, kDodgeStickY);
          const ni::NiPoint3 expected = p->IsAnimationPlaying(97)   ? d
                                        : p->IsAnimationPlaying(96) ? -d
                                        : p->IsAnimationPlaying(95) ? ni::NiPoint3{d.z, 0.0f, -d.x}
                                                                    : ni::NiPoint3{-d.z, 0.0f, d.x};
          const ni::NiPoint3 forward = p->rotation.GetColumn(0);
          const ni::NiPoint3 before = s.heroes.facing;
          s.heroes.facing = forward;
          if (before.Dot(expected) > 0.9f) return "the stick asks for no turn from " + Point(before);
          return Unless(forward.Dot(expected) > 0.98f, app,
                        "the dodge faces " + Point(forward) + ", not " + Point(expected) +
                            " (the stick points to " + Point(d) + ")");
        }}},
      // She stood with the look stick at rest for over a second before the dodge: while it
      // plays the chase idles (it keeps the camera's place from its look point and turns it
      // no further towards her facing).
      {"yssel_dodge_idles_the_chase",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseYsselLevel, 2);
          return p != nullptr && PlaysAny(p, 94, 97);
        },
        [](App& app, CourseState&) {
          return Unless(app.GetCurrentLevelData()->CameraRef->ChaseIdled(), app,
                        "the chase does not idle through the dodge");
        }}},
      // The dodge over, she stands facing where it turned her.
      {"yssel_stands_after_the_dodge",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseYsselLevel, 2);
          return p != nullptr && !PlaysAny(p, 94, 97) && Standing(p);
        },
        [](App& app, CourseState& s) {
          const ni::NiPoint3 forward = CoursePlayer(app)->rotation.GetColumn(0);
          return Unless(forward.Dot(s.heroes.facing) > 0.98f, app,
                        "faces " + Point(forward) + " after the dodge, not " + Point(s.heroes.facing));
        }}},
      // A on the ground: a kick (the first of her kick combo), where Vek would swing.
      {"yssel_kicks",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseYsselLevel, 2);
          return p != nullptr && PlaysAny(p, 169, 172);
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Unless(p->kickComboCount == 1 && p->kickComboStep == 0 && p->IsAttacking(), app,
                        "not the combo's first kick (count " + std::to_string(p->kickComboCount) + ", step " +
                            std::to_string(p->kickComboStep) + ")");
        }}},
      // The stage makes Krosso at his start, with his archive.
      {"krosso_start",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseKrossoLevel, 3);
          return p != nullptr && p->IsOnGround() && p->GetTranslate().y < 0.1f && Standing(p);
        },
        [](App& app, CourseState&) {
          return Unless(CoursePlayer(app)->modelName == "Krosso", app, "not Krosso");
        }}},
      // X on the ground: his spin, where Vek would use his weapon's second control.
      {"krosso_spins",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseKrossoLevel, 3);
          return p != nullptr && (p->IsAnimationPlaying(185) || p->IsAnimationPlaying(186));
        },
        [](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Unless(p->IsAnimationPlaying(185) && p->IsAttacking(), app, "not the spin on the ground");
        }}},
      {"krosso_stands_after_the_spin",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseKrossoLevel, 3);
          return p != nullptr && !p->IsAnimationPlaying(185) && Standing(p);
        },
        {}}},
      // A with the stick pushed on: his punch, which holds him where it began until it ends,
      // though the stick pushes all through it (followed from its first frame), and lets him
      // go as it ends: on the first frame after it the stick moves him again.
      {"krosso_punch_holds_him_still",
       {[](App& app, CourseState& s) {
          game::Player* p = Hero(app, fixtures::kCourseKrossoLevel, 3);
          if (p == nullptr) return false;
          const ni::NiPoint3 feet = p->GetTranslate();
          if (p->IsAnimationPlaying(184)) {
            if (!s.heroes.punching) {
              s.heroes.punchStart = feet;
              s.heroes.punchEnd = p->attackEndTime0;
            }
            s.heroes.punching = true;
            s.heroes.punchDrift = std::max(s.heroes.punchDrift, Horizontal(feet, s.heroes.punchStart));
            s.heroes.punchLast = feet;
            return false;
          }
          return s.heroes.punching;
        },
        [](App& app, CourseState& s) {
          const float after = Horizontal(CoursePlayer(app)->GetTranslate(), s.heroes.punchLast);
          return Unless(s.heroes.punchDrift < 0.05f && after > 0.05f, app,
                        "moved " + std::to_string(s.heroes.punchDrift) + " during the punch and " +
                            std::to_string(after) + " on the frame after it");
        }}},
      // The punch over, the stick walks him on at once: a unit on from where the punch began
      // within the time a unit takes at his walk speed, and a quarter second, after the punch's
      // length has run.
      {"krosso_walks_after_the_punch",
       {[](App& app, CourseState& s) {
          game::Player* p = Hero(app, fixtures::kCourseKrossoLevel, 3);
          return p != nullptr && (Horizontal(p->GetTranslate(), s.heroes.punchStart) > 1.0f ||
                                  p->clock > s.heroes.punchEnd + KrossoWalkAgain(*p));
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const float moved = Horizontal(p->GetTranslate(), s.heroes.punchStart);
          const float after = p->clock - s.heroes.punchEnd;
          return Unless(moved > 1.0f && after <= KrossoWalkAgain(*p), app,
                        std::to_string(moved) + " on from where the punch began " + std::to_string(after) +
                            " s after it ended, not a unit within " + std::to_string(KrossoWalkAgain(*p)) + " s");
        }}},
      // On its level the rodent is the Player and mounts its ride at once: held at the
      // path's first point for the start phase.
      {"rodent_mounts",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseRodentLevel, 4);
          return p != nullptr && p->ratRide != nullptr && p->ratRide->active &&
                 p->ratRide->rideTimer < game::RatRide::kStartPhase;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          s.heroes.rideHealth = p->health;
          const ni::NiPoint3 first{0.0f, 0.0f, fixtures::kRodentPathZ};
          return Unless(p->modelName == "PlumgartRat" && Horizontal(p->GetTranslate(), first) < 0.1f, app,
                        "not the rodent at the path's first point");
        }}},
      // The start phase over, it runs along the path by itself, the stick let go.
      {"rodent_rides",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseRodentLevel, 4);
          return p != nullptr && p->ratRide != nullptr && p->ratRide->rideTimer >= game::RatRide::kStartPhase &&
                 p->ratRide->param >= 5.0f;
        },
        [](App& app, CourseState&) {
          const ni::NiPoint3 at = CoursePlayer(app)->GetTranslate();
          return Unless(at.x > 1.0f && std::fabs(at.z - fixtures::kRodentPathZ) < 0.2f, app, "not on along the path");
        }}},
      // The stick steers it aside while the ride goes on.
      {"rodent_steered",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseRodentLevel, 4);
          return p != nullptr && std::fabs(p->GetTranslate().z - fixtures::kRodentPathZ) > 1.0f;
        },
        [](App& app, CourseState&) {
          const game::RatRide& ride = *CoursePlayer(app)->ratRide;
          return Unless(ride.param < static_cast<float>(ride.sampleCount - 1), app, "steered only at the path's end");
        }}},
      // At the path's end the ride stops on its last point; the hazard strip it crossed
      // took its toll.
      {"rodent_ride_ends",
       {[](App& app, CourseState&) {
          game::Player* p = Hero(app, fixtures::kCourseRodentLevel, 4);
          return p != nullptr && p->ratRide != nullptr &&
                 p->ratRide->param >= static_cast<float>(p->ratRide->sampleCount - 1);
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 last{(fixtures::kRodentPathNodes - 1) * fixtures::kRodentPathSpacing, 0.0f,
                                  fixtures::kRodentPathZ};
          if (Horizontal(p->GetTranslate(), last) > 0.1f) return Unless(false, app, "not at the path's last point");
          return Unless(p->health > 0.0f && p->health < s.heroes.rideHealth, app,
                        "health " + std::to_string(p->health) + " after the hazard strip, " +
                            std::to_string(s.heroes.rideHealth) + " before");
        }}},
    });
}

}  // namespace zov::testing
