// What the game gives back on the course beside the answers of CourseAnswers.h's first
// checks: the line the level script has the Player speak, with its mouth on the HUD's head;
// the water's splash and ripples as the Player wades in; the goon's cry and its own hurt
// sound when it is shot.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "characters/Player.h"
#include "effects/Ripple.h"
#include "hud/Hud.h"
#include "hud/HudHead.h"
#include "hud/LipSyncFace.h"
#include "npcs/GenericNpc.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "shell/App.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/LipSyncFiles.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/shell/CourseAnswers.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::testing {

using game::app::App;

namespace {

game::HudHead* Head(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr && level->HudRef ? dynamic_cast<game::HudHead*>(level->HudRef->FindElement("head")) : nullptr;
}

// The height of the portrait's chin as last written into the head's face geometry; NaN
// without a face.
float ChinY(App& app) {
  game::HudHead* head = Head(app);
  auto* mesh = head != nullptr && head->face ? dynamic_cast<ni::NiNode*>(head->face->node.Get()) : nullptr;
  auto* geometry = mesh != nullptr ? dynamic_cast<ni::NiGeometry*>(mesh->GetAt(0)) : nullptr;
  if (geometry == nullptr || !geometry->data || geometry->data->vertices.size() <= 3) return NAN;
  return geometry->data->vertices[3].y;
}

constexpr float kChinRest = fixtures::kPortraitCentre[1] - fixtures::kPortraitRadius;

// The objects of the level's stage now, of the definition `name` or (with a null name) the
// ripples.
std::vector<game::GameObject*> StageObjects(App& app, const char* name) {
  std::vector<game::GameObject*> found;
  game::LevelData* level = app.GetCurrentLevelData();
  if (level == nullptr || level->CurrentStage == nullptr) return found;
  for (game::GameObject* o = level->CurrentStage->NextObject(nullptr); o != nullptr;
       o = level->CurrentStage->NextObject(o)) {
    const bool wanted = name != nullptr ? o->DefRef != nullptr && o->DefRef->Name == name
                                        : dynamic_cast<game::Ripple*>(o) != nullptr;
    if (wanted) found.push_back(o);
  }
  return found;
}

// The nearest of `objects` to the Player, over the floor; a large number for none.
float NearestToPlayer(App& app, const std::vector<game::GameObject*>& objects) {
  float nearest = 1e9f;
  for (game::GameObject* o : objects) nearest = std::min(nearest, Horizontal(o->GetTranslate(), CoursePlayer(app)->GetTranslate()));
  return nearest;
}

}  // namespace

void AddHeardCheckPoints(CheckPointTable& table) {
  table.insert({
      // The level script has the Player speak a line: its voice plays as speech and the
      // HUD's head moves its mouth with the line's key file. Nothing in the game writes
      // subtitles, so what a player is shown of the line is the speaking head.
      {"greeting_with_lip_sync",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && Sounding(app, fixtures::kSpokenDialogue.voice); },
        [](App& app, CourseState&) {
          if (VoicesOf(app, fixtures::kSpokenDialogue.voice).front()->category != sound::GameSound::kSpeech) {
            return Unless(false, app, "the line is not speech; " + VoicesNow(app));
          }
          game::HudHead* head = Head(app);
          if (head == nullptr || !head->face) return Unless(false, app, "the HUD shows no head for the Player");
          const float chin = ChinY(app);
          return Unless(std::fabs(chin - (kChinRest - fixtures::kCoursePortraitChinDrop)) < 1e-3f, app,
                        "the head's mouth is not open with the line (chin at " + std::to_string(chin) + ")");
        }}},
      // Once the line is over the mouth closes.
      {"greeting_over",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && !Sounding(app, fixtures::kSpokenDialogue.voice); },
        [](App& app, CourseState&) {
          const float chin = ChinY(app);
          return Unless(std::fabs(chin - kChinRest) < 1e-3f, app,
                        "the head's mouth stays open after the line (chin at " + std::to_string(chin) + ")");
        }}},
      // Walking into the pool: the water splashes where the Player came in.
      {"splash_into_the_pool",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && !StageObjects(app, "Water_Splash").empty(); },
        [](App& app, CourseState&) {
          const std::vector<game::GameObject*> splashes = StageObjects(app, "Water_Splash");
          if (splashes.size() != 1) {
            return Unless(false, app, std::to_string(splashes.size()) + " splashes for one step into the water");
          }
          return Unless(NearestToPlayer(app, splashes) < 1.0f, app, "the splash is away from the Player's feet");
        }}},
      // Wading on: ripples spread round the Player.
      {"ripples_while_wading",
       {[](App& app, CourseState&) {
          return PlayingLevel(app, "Level6-1") && CoursePlayer(app) != nullptr &&
                 NearestToPlayer(app, StageObjects(app, nullptr)) < 2.0f;
        },
        [](App& app, CourseState&) {
          const ni::NiPoint3 v = CoursePlayer(app)->lastVelocity;
          return Unless(std::hypot(v.x, v.z) > 2.5f, app, "ripples round a Player who stands still");
        }}},
      {"back_in_the_middle",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {0.0f, 0.0f, 6.0f}) < 1.5f;
        },
        {}}},
      {"north_of_the_goon",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && Horizontal(p->GetTranslate(), {0.0f, 0.0f, -2.0f}) < 1.0f;
        },
        {}}},
      // Shot, the goon cries out: its hurt line plays as speech where the level plays lines.
      {"goon_hurt_voiced",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && Sounding(app, "goon_hurt"); },
        [](App& app, CourseState&) {
          game::LevelData* level = app.GetCurrentLevelData();
          if (level->GenericNpcs.empty() || level->GenericNpcs.front()->health >= level->GenericNpcs.front()->maxHealth) {
            return Unless(false, app, "the goon's cry without a shot that hurt it");
          }
          if (VoicesOf(app, "goon_hurt").front()->category != sound::GameSound::kSpeech) {
            return Unless(false, app, "the goon's cry is not speech; " + VoicesNow(app));
          }
          // Besides the line, the goon's own hurt sound: a sample that only its kind's hurt
          // event names, played as an effect at the point where the goon was hit (not carried
          // on its node) and reaching as far as the goon's sound events do. The check watches
          // from the first shot, so the first hit's cry still plays.
          game::GenericNpc* goon = level->GenericNpcs.front();
          const float reach = goon->NpcDef().soundRadius;
          const std::vector<const sound::SoundVoice*> own = VoicesOf(app, "npc/goonskinny/impact");
          std::string heard;
          bool hurtEvent = false;
          for (const sound::SoundVoice* v : own) {
            const ni::NiPoint3 d = v->position - goon->GetTranslate();
            const bool here = v->category == sound::GameSound::kEffects && v->is3D && !v->node &&
                              std::sqrt(d.Dot(d)) < 1.0f && std::fabs(v->maxDistance - reach) < 1e-3f;
            hurtEvent = hurtEvent || here;
            heard += "; " + v->sample->name + (v->category == sound::GameSound::kEffects ? " effect" : " not an effect") +
                     (v->node ? " on a node" : " at " + Point(v->position)) + " reaching " + std::to_string(v->maxDistance);
          }
          return Unless(hurtEvent, app,
                        "the goon (at " + Point(goon->GetTranslate()) + ", its events reaching " + std::to_string(reach) +
                            ") plays no hurt sound of its own where it was hit" + heard + "; " + VoicesNow(app));
        }}},
  });
}

}  // namespace zov::testing
