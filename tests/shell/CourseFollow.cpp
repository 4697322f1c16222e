// The course's follower, "Level6-0": a calm goon that its level's script keeps sending to the
// Player over its net. The Player waits by the gate: the goon comes by the net's shortest way,
// turning at each of its nodes, stops short of the Player where its steering gives way to the
// Player's agent, never harms it, and follows again when the Player walks on.
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "npcs/AiAgent.h"
#include "npcs/GenericNpc.h"
#include "shell/App.h"
#include "tests/fixtures/CourseFollowLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"

namespace zov::testing {

using game::app::App;

namespace follow {

// The net node of that name.
constexpr std::size_t Node(std::string_view name) {
  for (std::size_t i = 0; i < std::size(fixtures::kCourseFollowNet); ++i) {
    if (std::string_view(fixtures::kCourseFollowNet[i].name) == name) return i;
  }
  return 0;
}
// The net's reach rule: a node counts as passed once the goon is nearer than the agent's
// node precision (5, which the script leaves as it is).
constexpr float kNodePrecision = 5.0f;
// The steering's give-way reach: an agent stops for another within 8 straight ahead when its
// goal is within 8 too.
constexpr float kGiveWay = 8.0f;
// Frames the goon must stand still to count as stopped: longer than it stands to turn at a
// corner (its forward request is 0 while it faces more than 0.7 away).
constexpr int kStillFrames = 30;

game::GenericNpc* Follower(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  if (level == nullptr) return nullptr;
  for (game::GenericNpc* npc : level->GenericNpcs) {
    if (npc != nullptr && npc->InstanceName.value_or("") == fixtures::kCourseFollower) return npc;
  }
  return nullptr;
}

// The farthest the goon moves in a tick: its def's runspeed over a tick. At 30 fps a frame
// holds two ticks, and the frame shows the goon one tick after the one on which a node's
// rule was met.
float TickRun(App& app) {
  const game::GenericNpc* goon = Follower(app);
  return goon != nullptr && goon->characterDef != nullptr ? goon->characterDef->runSpeed * game::TickLength : 0.0f;
}

// Each frame of every wait of the part: the goon's nearest approach to each node, whether it
// stands still, and anything it did to the Player.
static_assert(std::size(fixtures::kCourseFollowNet) <= sizeof(CourseState::Follow::nearest) / sizeof(float));

void Track(App& app, CourseState& s) {
  game::GenericNpc* goon = Follower(app);
  game::Player* player = CoursePlayer(app);
  if (goon == nullptr || player == nullptr || !s.follow.tracking) return;
  const ni::NiPoint3 at = goon->GetTranslate();
  for (std::size_t i = 0; i < std::size(fixtures::kCourseFollowNet); ++i) {
    const float d = Horizontal(at, {fixtures::kCourseFollowNet[i].x, 0.0f, fixtures::kCourseFollowNet[i].z});
    if (d < kNodePrecision && s.follow.nearest[i] >= kNodePrecision) {
      s.follow.passed += std::string(" ") + fixtures::kCourseFollowNet[i].name;
    }
    s.follow.nearest[i] = std::fmin(s.follow.nearest[i], d);
  }
  s.follow.stillFrames = Horizontal(at, s.follow.last) < 1e-3f ? s.follow.stillFrames + 1 : 0;
  s.follow.last = at;
  if (goon->aiAgent && goon->aiAgent->mode != game::AiMode::Calm) s.follow.engaged = true;
  s.follow.lowestHealth = std::fmin(s.follow.lowestHealth, player->health);
}

bool Tracked(App& app, CourseState& s) {
  Track(app, s);
  return Follower(app) != nullptr && CoursePlayer(app) != nullptr;
}

// The Player within a little of a floor point.
CheckPoint At(float x, float z) {
  return {[x, z](App& app, CourseState& s) {
            return Tracked(app, s) && Horizontal(CoursePlayer(app)->GetTranslate(), {x, 0.0f, z}) < 0.3f;
          },
          {}};
}

// The goon has stood still for a while, away from `from` by more than `moved`.
bool Stopped(App& app, CourseState& s, const ni::NiPoint3& from, float moved) {
  return Tracked(app, s) && s.follow.stillFrames >= kStillFrames &&
         Horizontal(Follower(app)->GetTranslate(), from) > moved;
}

// Where the goon stops short of the Player. A Goto that has arrived has still steered that
// tick, and the looping calm list hands the same Goto out again the next, so the goon walks on
// until its steering gives way: the Player's agent within 8 of its eye, straight ahead, and
// the goal within 8. It decides on the first tick the Player is within 8, having come at most
// one tick's run nearer; the body's speed then halves each tick, which carries it at most one
// more tick's run on.
std::string StoppedShort(App& app, const char* where) {
  const ni::NiPoint3 goon = Follower(app)->GetTranslate();
  const float d = Horizontal(goon, CoursePlayer(app)->GetTranslate());
  const float run = TickRun(app);
  return Unless(d <= kGiveWay && d >= kGiveWay - 2.0f * run, app,
                std::string(where) + ": the goon stopped at " + Point(goon) + ", " + std::to_string(d) +
                    " from the Player, not within two ticks' run (" + std::to_string(2.0f * run) + ") short of " +
                    std::to_string(kGiveWay));
}

// Stopped more than 5 from where it stopped last, short of the Player by the give-way.
CheckPoint StoppedAgain(const char* where) {
  return {[](App& app, CourseState& s) { return Stopped(app, s, s.follow.stop, 5.0f); },
          [where](App& app, CourseState& s) {
            s.follow.stop = Follower(app)->GetTranslate();
            return StoppedShort(app, where);
          }};
}

}  // namespace follow

void AddFollowCheckPoints(CheckPointTable& table) {
  using namespace follow;
  table.insert({
      {"follow_start",
       {[](App& app, CourseState&) {
          return PlayingLevel(app, fixtures::kCourseFollowLevel) && CoursePlayer(app) != nullptr &&
                 Follower(app) != nullptr;
        },
        [](App& app, CourseState& s) {
          s.follow = {};
          s.follow.tracking = true;
          s.follow.health = CoursePlayer(app)->health;
          s.follow.lowestHealth = s.follow.health;
          s.follow.start = s.follow.last = Follower(app)->GetTranslate();
          const ni::NiPoint3 placed{fixtures::kCourseFollowerStart[0], 0.0f, fixtures::kCourseFollowerStart[2]};
          return Unless(Horizontal(s.follow.start, placed) < 0.5f, app,
                        "the goon stands at " + Point(s.follow.start) + ", not where the script made it");
        }}},
      {"follow_south_of_the_ledge", At(-7.0f, 2.0f)},
      {"follow_north_of_the_ledge", At(-7.0f, 14.0f)},
      {"follow_at_the_gate", At(fixtures::kCourseFollowGate[0], fixtures::kCourseFollowGate[2])},
      // Behind the deck it comes to the place the Player had as it took its Goto, which need
      // not be where the Player stands now: where it stops is not an amount here.
      {"follower_stopped",
       {[](App& app, CourseState& s) { return Stopped(app, s, s.follow.start, 1.0f); },
        [](App& app, CourseState& s) {
          s.follow.stop = Follower(app)->GetTranslate();
          return std::string();
        }}},
      // The net's way to the gate turns at its corner node.
      {"follower_came_round_by_the_corner",
       {[](App&, CourseState&) { return true; },
        [](App& app, CourseState& s) {
          const float d = s.follow.nearest[Node("corner")];
          return Unless(d < kNodePrecision + TickRun(app), app,
                        "the goon came no nearer than " + std::to_string(d) + " to the corner node, not within " +
                            std::to_string(kNodePrecision) + " (it stands at " + Point(Follower(app)->GetTranslate()) +
                            ")");
        }}},
      // Its path is the net's shortest from its start's node to the gate's: by the corner,
      // never by the long way round ("east", then "far"), whose nodes each lie nearer the gate
      // than the corner and are each reached by a link shorter than the one to the corner.
      {"follower_took_the_shortest_way",
       {[](App&, CourseState&) { return true; },
        [](App& app, CourseState& s) {
          const bool shortest = s.follow.passed.rfind(" south corner", 0) == 0 &&
                                s.follow.passed.find("east") == std::string::npos &&
                                s.follow.passed.find("far") == std::string::npos;
          return Unless(shortest, app, "the goon came by the nodes" + s.follow.passed + ", not south and corner");
        }}},
      // It walks its path node by node: first to the node nearest its start (well out of its
      // reach there, and off the straight line to the corner), and only from there on to the
      // corner.
      {"follower_turned_at_each_node",
       {[](App&, CourseState&) { return true; },
        [](App& app, CourseState& s) {
          for (const char* name : {"south", "corner"}) {
            const float d = s.follow.nearest[Node(name)];
            if (!(d < kNodePrecision + TickRun(app))) {
              return Unless(false, app,
                            "the goon came no nearer than " + std::to_string(d) + " to the node " + name +
                                " of its way, not within " + std::to_string(kNodePrecision) + "; nodes passed:" +
                                s.follow.passed);
            }
          }
          return std::string();
        }}},
      {"follower_did_no_harm",
       {[](App& app, CourseState& s) { return Tracked(app, s); },
        [](App& app, CourseState& s) {
          game::GenericNpc* goon = Follower(app);
          const int attacks = goon->primaryAttackCount + goon->secondaryAttackCount;
          return Unless(!s.follow.engaged && attacks == 0 && s.follow.lowestHealth == s.follow.health, app,
                        "the goon " + std::string(s.follow.engaged ? "left its calm mode" : "stayed calm") + ", began " +
                            std::to_string(attacks) + " attacks, and the Player's health fell to " +
                            std::to_string(s.follow.lowestHealth) + " from " + std::to_string(s.follow.health));
        }}},
      // The Player walks away from it and stops: it follows, and its last Goto's place is no
      // farther than where the Player stands, so the steering's give-way stops it.
      {"follow_walked_on", At(-10.0f, 18.0f)},
      {"follower_stopped_again", StoppedAgain("west of the gate")},
      {"follow_walked_on_again", At(-16.0f, 8.0f)},
      {"follower_stopped_once_more", StoppedAgain("south-west")},
  });
}

}  // namespace zov::testing
