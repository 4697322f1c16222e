// The course's level of blasts, "Level6-9": a mine set off near the Player.
#include <cmath>
#include <string>

#include "characters/Player.h"
#include "effects/Destructable.h"
#include "shell/App.h"
#include "tests/fixtures/CourseArmsLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

// Named, not anonymous: the course's files build as one unit, and the names are common.
namespace arms {

bool Living(game::Player* p) { return p != nullptr && p->health > 0.0f; }

game::Destructable* Mine(App& app, const char* name) {
  game::LevelData* level = app.GetCurrentLevelData();
  for (game::Destructable* d = level != nullptr ? level->Destructables : nullptr; d != nullptr; d = d->NextDestructable) {
    if (d->InstanceName.value_or("") == name) return d;
  }
  return nullptr;
}

// A mine's blast on a character by squared distance: the rings of 5, 10, 15 and 20 units.
float BlastRing(float squared) {
  return squared <= 25.0f ? 80.0f : squared <= 100.0f ? 60.0f : squared <= 225.0f ? 40.0f : squared <= 400.0f ? 20.0f : 0.0f;
}

// The Player within a little of a floor point.
CheckPoint At(float x, float z) {
  return {[x, z](App& app, CourseState&) {
            game::Player* p = CoursePlayer(app);
            return p != nullptr && Horizontal(p->GetTranslate(), {x, 0.0f, z}) < 0.3f;
          },
          {}};
}

// The mine's blast: the health lost the tick it went off is its ring's, at the Player's
// distance then, and that ring is `ring`.
CheckPoint Blast(const char* mine, float ring) {
  return {[mine](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            game::Destructable* d = Mine(app, mine);
            if (p == nullptr || d == nullptr) return false;
            if (d->exploded) return true;
            s.arms.health = p->health;
            return false;
          },
          [mine, ring](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            const ni::NiPoint3 d = p->GetTranslate() - Mine(app, mine)->GetTranslate();
            const float squared = d.Dot(d);
            const float expected = BlastRing(squared);
            const float lost = s.arms.health - p->health;
            if (expected != ring) {
              return Unless(false, app, std::string(mine) + " went off " + std::to_string(std::sqrt(squared)) +
                                            " away, outside its ring of " + std::to_string(ring));
            }
            return Unless(std::fabs(lost - expected) < 1e-3f, app,
                          std::string(mine) + " took " + std::to_string(lost) + " health " +
                              std::to_string(std::sqrt(squared)) + " away, not " + std::to_string(expected));
          }};
}

}  // namespace arms

void AddArmsCheckPoints(CheckPointTable& table) {
  using namespace arms;
  table.insert({
      {"arms_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, fixtures::kCourseArmsLevel) && CoursePlayer(app) != nullptr; },
        [](App& app, CourseState&) {
          return Unless(Mine(app, "mineNear") != nullptr && Mine(app, "mine1") == nullptr, app,
                        "the mines are not as the script laid them out");
        }}},
      {"arms_north_east", At(6.0f, -2.0f)},
      {"near_mine_blast", Blast("mineNear", 60.0f)},
  });
}

}  // namespace zov::testing
