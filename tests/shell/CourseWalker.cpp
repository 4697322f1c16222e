// The course's walker ride on its own level (the route's waypoints, its guns and rockets and
// the HUD that counts them), then the player-view camera on "Level6-1".
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/HudChickenWalker.h"
#include "hud/TextObject.h"
#include "scene/NiGeometryData.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiGeometry.h"
#include "scene/NiRenderStateProperties.h"
#include "shell/App.h"
#include "tests/fixtures/CourseWalkerLevel.h"
#include "tests/fixtures/WalkerRide.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/StageRecords.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::testing {

using game::app::App;
using game::ChickenWalker;

namespace {

std::string Text(float v) { return std::to_string(v); }
std::string Text(const ni::NiPoint3& p) { return "(" + Text(p.x) + ", " + Text(p.y) + ", " + Text(p.z) + ")"; }

ChickenWalker* Walker(App& app) {
  game::Player* p = CoursePlayer(app);
  return p != nullptr && PlayingLevel(app, fixtures::kCourseWalkerLevel) ? p->walker : nullptr;
}

// Reached once the Player rides a walker of which `holds` is true.
std::function<bool(App&, CourseState&)> WalkerReached(bool (*holds)(const ChickenWalker&)) {
  return [holds](App& app, CourseState&) {
    ChickenWalker* w = Walker(app);
    return w != nullptr && holds(*w);
  };
}

// The route's waypoints in the order the walker takes them past its start: StageA's
// "ChickenNet" nodes 1 to 4 (never the side arm, node 5), then the second stage's chain.
struct Waypoint {
  const char* net;
  int node;
  ni::NiPoint3 at;
};
std::vector<Waypoint> Route() {
  std::vector<Waypoint> route;
  for (int i = 1; i <= 4; ++i) route.push_back({"ChickenNet", i, {fixtures::kWalkerRoute[i][0], 0.0f, fixtures::kWalkerRoute[i][1]}});
  for (int i = 0; i < fixtures::kWalkerSecondNodes; ++i) {
    route.push_back({"ChickenNet2", i,
                     {fixtures::kWalkerSecondStart[0] + static_cast<float>(i) * fixtures::kWalkerSecondSpacing, 0.0f,
                      fixtures::kWalkerSecondStart[1]}});
  }
  return route;
}

game::HudChickenWalker* WalkerHud(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr && level->HudRef ? dynamic_cast<game::HudChickenWalker*>(level->HudRef->FindElement("cw_hud"))
                                           : nullptr;
}

// Whether the HUD's text object shows `text` as its one string: the glyphs laid out for it
// where the HUD writes it.
bool HudTextShows(game::TextObject* object, const std::string& text) {
  if (object == nullptr) return false;
  if (text.empty()) return object->strings.empty();
  if (object->strings.size() != 1 || !object->strings.front().shape) return false;
  const std::u16string wide(text.begin(), text.end());
  game::TextLayout layout;
  if (!game::TextObject::LayoutText(object->glyphs, *object, wide, object->penX, object->penY,
                                    object->defaultWrapWidth, layout, false)) {
    return false;
  }
  const auto* data = dynamic_cast<ni::NiTriShapeData*>(object->strings.front().shape->data.Get());
  if (data == nullptr || data->vertexCount != layout.vertexCount) return false;
  for (std::size_t i = 0; i < layout.vertexCount; ++i) {
    if (data->textureCoords[i].u != layout.textureCoords[i].u || data->textureCoords[i].v != layout.textureCoords[i].v ||
        data->vertices[i].x != layout.positions[i].x || data->vertices[i].y != layout.positions[i].y) {
      return false;
    }
  }
  return true;
}

// The alpha of a screen polygon's material, -1 without one.
float AlphaOf(ni::NiScreenPolygon* polygon) {
  if (polygon == nullptr) return -1.0f;
  for (const auto& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material->alpha;
  }
  return -1.0f;
}

// The rocket count the HUD shows, as it must be for `rockets`, and its icon: shown while any
// rocket is left, hidden with none.
std::string HudRockets(App& app, int rockets) {
  game::HudChickenWalker* hud = WalkerHud(app);
  if (hud == nullptr) return Unless(false, app, "no walker HUD");
  if (!HudTextShows(hud->textObject.get(), rockets != 0 ? std::to_string(rockets) : std::string())) {
    return Unless(false, app, "the HUD does not show " + std::to_string(rockets) + " rockets");
  }
  const float alpha = AlphaOf(hud->rocketIcon.Get());
  return Unless(alpha == (rockets != 0 ? 1.0f : 0.0f), app,
                "the rocket icon's alpha is " + Text(alpha) + " with " + std::to_string(rockets) + " rockets left");
}

// The top corner of the heat bar (the right one) where the HUD puts it for `energy`.
float HeatBarTop(float energy) {
  const float e = 269.0f - 230.0f * std::tan(0.8639004f * (energy * 0.002f) - 0.3442187f);
  return 1.0f - e / 480.0f;
}

std::string HudHeat(App& app, float energy) {
  game::HudChickenWalker* hud = WalkerHud(app);
  if (hud == nullptr || !hud->bars[1] || !hud->bars[1]->fill) return Unless(false, app, "no heat bar");
  const float top = hud->bars[1]->fill->positions[2].y;
  return Unless(std::fabs(top - HeatBarTop(energy)) < 1e-5f, app,
                "the heat bar's top at " + Text(top) + ", not " + Text(HeatBarTop(energy)) + " for " + Text(energy));
}

// The camera's view direction, of length 1.
ni::NiPoint3 View(App& app) { return app.GetCurrentLevelData()->CameraRef->GetRotation().GetColumn(0); }

ni::NiPoint3 Flat(ni::NiPoint3 v) {
  v.y = 0.0f;
  ni::NiPoint3::Normalize(v);
  return v;
}

// The player view's eye: the feet raised by the def's eye height.
std::string AtTheEyes(App& app) {
  game::Player* p = CoursePlayer(app);
  const ni::NiPoint3 eye = app.GetCurrentLevelData()->CameraRef->GetPosition();
  const ni::NiPoint3 expected = p->GetTranslate() + ni::NiPoint3{0.0f, p->characterDef->fpsHeight, 0.0f};
  return Unless(Horizontal(eye, expected) < 1e-3f && std::fabs(eye.y - expected.y) < 1e-3f, app,
                "the eye at " + Text(eye) + ", not " + Text(expected));
}

}  // namespace

void AddWalkerCheckPoints(CheckPointTable& table) {
  table.insert({
      // The pad controls put Vek in the walker at once, at StageA's "ChickenStart": the
      // second stage fills a room of its own, so StageA stays current and the level loaded.
      {"walker_mounted",
       {WalkerReached([](const ChickenWalker& w) { return w.active; }),
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          ChickenWalker& w = *p->walker;
          game::LevelData& level = *app.GetCurrentLevelData();
          s.walker = {};
          s.walker.mountClock = p->clock;
          if (level.CurrentStage == nullptr || level.CurrentStage->Name != "StageA") {
            return Unless(false, app, "the current stage is not StageA");
          }
          if (level.Stages.size() != 2 || !level.Stages[1]->Loaded || level.Stages[1]->FilledRooms.empty()) {
            return Unless(false, app, "the walker's second stage is not loaded into a room");
          }
          const ni::NiPoint3 start{fixtures::kWalkerRoute[0][0], 0.0f, fixtures::kWalkerRoute[0][1]};
          if (Horizontal(p->GetTranslate(), start) > 1e-3f) return Unless(false, app, "not at ChickenStart");
          if (p->health != ChickenWalker::kRideHealth || p->maxHealth != ChickenWalker::kRideHealth) {
            return Unless(false, app, "health " + Text(p->health) + " of " + Text(p->maxHealth) + ", not the ride's 400");
          }
          if (w.net == nullptr || w.net != level.FindAiNet("ChickenNet") || w.currentNode != &w.net->Nodes[0]) {
            return Unless(false, app, "not on the route's first node");
          }
          return Unless(w.cockpit && w.cockpit->GetParent() == p->Node.Get() && p->model &&
                            (p->model->flags & ni::NiAVObject::kAppCulled) != 0,
                        app, "the cockpit is not on, or the model shows");
        }}},
      // The start-up holds the walker at its start for 2.5 s, then it walks.
      {"walker_started_up",
       {WalkerReached([](const ChickenWalker& w) { return w.state == ChickenWalker::kWalking; }),
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const float ticks = std::round((p->clock - s.walker.mountClock) / game::TickLength);
          if (ticks < 149.0f || ticks > 152.0f) return Unless(false, app, "walked after " + Text(ticks) + " ticks");
          return HudRockets(app, 5);
        }}},
      // Each waypoint in turn, where the route puts it, and the stage current there.
      {"walker_reaches_the_next_waypoint",
       {[](App& app, CourseState& s) {
          ChickenWalker* w = Walker(app);
          if (w == nullptr || w->net == nullptr || w->currentNode == nullptr) return false;
          const std::vector<Waypoint> route = Route();
          if (s.walker.waypoints >= static_cast<int>(route.size())) return false;
          const Waypoint& next = route[static_cast<std::size_t>(s.walker.waypoints)];
          const auto index = static_cast<std::size_t>(next.node);
          return w->net->Name == next.net && index < w->net->Nodes.size() && w->currentNode == &w->net->Nodes[index];
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          ChickenWalker& w = *p->walker;
          const Waypoint next = Route()[static_cast<std::size_t>(s.walker.waypoints++)];
          // A node counts as reached once it is within the walker's speed; the frame then
          // shows the step of that tick, or of two at 30 fps.
          const float off = Horizontal(p->GetTranslate(), next.at);
          if (off > w.speed + 1e-3f || off < w.speed * (1.0f - 2.0f * game::TickLength) - 1e-3f) {
            return Unless(false, app, std::string(next.net) + " node " + std::to_string(next.node) + " reached " +
                                          Text(off) + " away from " + Text(next.at));
          }
          // Reached from past x 20, the camera is in the second stage's room, which becomes the
          // current one.
          const char* stage = next.at.x - w.speed > fixtures::kStageRoomSplits[0] ? fixtures::kWalkerSecondStage : "StageA";
          game::Stage* current = app.GetCurrentLevelData()->CurrentStage;
          return Unless(current != nullptr && current->Name == stage, app, std::string("the current stage is not ") + stage);
        }}},
      // At the second stage's dead end, with no stage after it, the walker stands.
      {"walker_stands_at_the_route_end",
       {WalkerReached([](const ChickenWalker& w) { return w.state == ChickenWalker::kStanding; }),
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const Waypoint last = Route().back();
          if (s.walker.waypoints != static_cast<int>(Route().size())) {
            return Unless(false, app, "stands after " + std::to_string(s.walker.waypoints) + " waypoints");
          }
          if (p->walker->energy != ChickenWalker::kMaxEnergy) return Unless(false, app, "the guns are not cool");
          return Unless(Horizontal(p->GetTranslate(), last.at) <= p->walker->speed, app,
                        "stands out of reach of " + Text(last.at));
        }}},
      // A fires the laser: 25 of the gun's energy, which comes back at 100 a second; the
      // HUD's heat bar shows what is left.
      {"walker_laser_fired",
       {WalkerReached([](const ChickenWalker& w) { return w.energy < ChickenWalker::kMaxEnergy; }),
        [](App& app, CourseState&) {
          ChickenWalker& w = *CoursePlayer(app)->walker;
          // The ticks since the shot, its own included, from the gun's 0.15 s rest.
          const float ticks = std::round((ChickenWalker::kLaserInterval - w.laserTimer) / game::TickLength) + 1.0f;
          const float expected = ChickenWalker::kMaxEnergy - 25.0f + ticks * 100.0f * game::TickLength;
          if (std::fabs(w.energy - expected) > 1e-3f) {
            return Unless(false, app, "energy " + Text(w.energy) + " " + Text(ticks) + " ticks after one laser, not " +
                                          Text(expected));
          }
          return HudHeat(app, w.energy);
        }}},
      // X fires a rocket of the five: four left, and the HUD counts four.
      {"walker_rocket_fired",
       {WalkerReached([](const ChickenWalker& w) { return w.rockets < 5; }),
        [](App& app, CourseState&) {
          ChickenWalker& w = *CoursePlayer(app)->walker;
          if (w.rockets != 4) return Unless(false, app, std::to_string(w.rockets) + " rockets left, not 4");
          return HudRockets(app, 4);
        }}},
      // Held, X fires one rocket every 0.55 s until none is left; the HUD's count goes with it,
      // the last rocket's 1 and icon as well.
      {"walker_last_rocket",
       {WalkerReached([](const ChickenWalker& w) { return w.rockets == 1; }),
        [](App& app, CourseState&) { return HudRockets(app, 1); }}},
      {"walker_rockets_spent",
       {WalkerReached([](const ChickenWalker& w) { return w.rockets == 0; }),
        [](App& app, CourseState&) { return HudRockets(app, 0); }}},

      {"player_view_level_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && CoursePlayer(app) != nullptr; }, {}}},
      // Turned back: the Player faces away from the camera's own axis, so that a view that
      // kept the camera's turn would not pass for one that took the Player's facing.
      {"player_view_not_yet",
       {[](App& app, CourseState&) { return CoursePlayer(app) != nullptr; },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          s.walker.facing = Flat(p->rotation.GetColumn(0));
          const float along = Flat(View(app)).Dot(s.walker.facing);
          return Unless(app.GetCurrentLevelData()->CameraRef->GetMode() == game::Camera::kChase && along < 0.9f, app,
                        "the camera's axis already along the Player's facing");
        }}},
      // The right stick's click: the camera at the Player's eyes, looking level along the
      // facing the Player had (in the view the Player turns with it), the model hidden. The
      // picture shows what is in front of the eyes.
      {"player_view_from_the_eyes",
       {[](App& app, CourseState&) {
          return CoursePlayer(app) != nullptr &&
                 app.GetCurrentLevelData()->CameraRef->GetMode() == game::Camera::kPlayerView;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          const ni::NiPoint3 view = View(app);
          s.walker.view = view;
          if (std::fabs(view.y) > 1e-4f || s.walker.facing.Dot(view) < 0.9999f) {
            return Unless(false, app, "looking along " + Text(view) + ", not the facing " + Text(s.walker.facing));
          }
          if (!p->Node || (p->Node->flags & ni::NiAVObject::kAppCulled) == 0) return Unless(false, app, "the Player shows");
          // Compared in the 30 fps run (`golden` marks the 60 fps one's frames).
          if (!s.golden) ExpectCourseGolden(app, "player-view.png");
          return AtTheEyes(app);
        }}},
      // The look stick held right tilts the view as far as it goes, 1.5 down, the eye still at
      // the eyes and the heading the Player's.
      {"player_view_looks_down_to_its_limit",
       {[](App& app, CourseState&) {
          return app.GetCurrentLevelData()->CameraRef->GetMode() == game::Camera::kPlayerView &&
                 View(app).y < -std::sin(1.5f) + 1e-4f;
        },
        [](App& app, CourseState& s) {
          const ni::NiPoint3 view = View(app);
          if (std::fabs(view.y + std::sin(1.5f)) > 1e-5f) return Unless(false, app, "tilted past the limit: " + Text(view));
          if (Flat(view).Dot(s.walker.facing) < 0.9999f) return Unless(false, app, "the heading turned with the tilt");
          return AtTheEyes(app);
        }}},
      // A second click: the chase again, the Player still facing where the view looked.
      {"player_view_left",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && app.GetCurrentLevelData()->CameraRef->GetMode() != game::Camera::kPlayerView;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          if (app.GetCurrentLevelData()->CameraRef->GetMode() != game::Camera::kChase) {
            return Unless(false, app, "not back on the chase");
          }
          if (Flat(p->rotation.GetColumn(0)).Dot(s.walker.facing) < 0.9999f) return Unless(false, app, "turned");
          return Unless(p->Node && (p->Node->flags & ni::NiAVObject::kAppCulled) == 0, app, "the Player hidden");
        }}},
  });
}

}  // namespace zov::testing
