/*
 * Keeps linked lists of light sources and of targets, and once per frame writes the sources into
 * the targets' own lights. The Add methods only create and link; Update then refreshes the
 * sources, weighs them against the camera and sorts the usable ones into candidates_. Feed walks
 * that order for each target, so the sort has to be done before it runs. The lists hold raw
 * pointers, so a source or target must be unlinked before it is destroyed.
 */
#include "world/LightManager.h"

#include <cmath>

#include "base/QSort.h"
#include "base/Random.h"
#include "scene/NiCamera.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

// Rotation about z with the rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1).
ni::NiMatrix3 RotationZ(float a) {
  ni::NiMatrix3 m;
  const float c = std::cos(a);
  const float s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

// Whether a source of this type feeds the scene-wide holder rather than objects' holders.
bool FeedsScene(std::int32_t type) {
  // Together with IsDirectional this splits the types four ways: 3 and 4 drive the scene's
  // directional light, 5 to 7 a target's own, 2, 8, 9 and 11 the scene's point lights, and the
  // rest a target's point lights.
  return type == 2 || type == 3 || type == 4 || type == 8 || type == 9 || type == 11;
}

bool IsDirectional(std::int32_t type) { return type >= 3 && type <= 7; }

}  // namespace

LightManager::LightManager() {
  Directional = ni::NiNew<ni::NiDirectionalLight>();
  Directional->on = 0;
}

LightManager::~LightManager() {
  // Sources and targets can outlive the manager through their owners, so their back pointers are
  // cleared before the manager's own references are dropped.
  for (LMTarget* t = FirstTarget; t != nullptr; t = t->NextTarget) t->Manager = nullptr;
  for (LMSource* s = FirstSource; s != nullptr; s = s->NextSource) s->Manager = nullptr;
  FirstTarget = nullptr;
  FirstSource = nullptr;
  Directional = nullptr;
  FixedSource = nullptr;
  SceneTarget = nullptr;
}

void LightManager::LinkSource(LMSource* source) {
  source->Manager = this;
  source->PrevSource = nullptr;
  source->NextSource = FirstSource;
  if (FirstSource != nullptr) FirstSource->PrevSource = source;
  FirstSource = source;
}

void LightManager::LinkTarget(LMTarget* target) {
  target->Manager = this;
  target->PrevTarget = nullptr;
  target->NextTarget = FirstTarget;
  if (FirstTarget != nullptr) FirstTarget->PrevTarget = target;
  FirstTarget = target;
}

void LightManager::Unlink(LMSource* source) {
  // Without a previous neighbour the source is either the head or not linked at all; the head test
  // makes unlinking an unlinked source change nothing in the list.
  if (source->PrevSource != nullptr) source->PrevSource->NextSource = source->NextSource;
  else if (FirstSource == source) FirstSource = source->NextSource;
  if (source->NextSource != nullptr) source->NextSource->PrevSource = source->PrevSource;
  source->NextSource = source->PrevSource = nullptr;
  source->Manager = nullptr;
}

void LightManager::Unlink(LMTarget* target) {
  if (target->PrevTarget != nullptr) target->PrevTarget->NextTarget = target->NextTarget;
  else if (FirstTarget == target) FirstTarget = target->NextTarget;
  if (target->NextTarget != nullptr) target->NextTarget->PrevTarget = target->PrevTarget;
  target->NextTarget = target->PrevTarget = nullptr;
  target->Manager = nullptr;
}

void LightManager::AddSource(ni::NiPointer<LMSource>& source, LevelData& level, const ni::NiPoint3& position,
                             const ni::NiColor& colour, float range, std::int32_t type, bool attach) {
  source = ni::NiNew<LMSource>();
  source->local.translation = position;
  source->Colour = colour;
  source->Range = range;
  source->Type = type;
  LinkSource(source.Get());
  if (!attach) return;
  ni::NiNode* parent = nullptr;
  if (level.Rooms) parent = level.Rooms->FindRoom(position);
  if (parent == nullptr) parent = level.DynamicNode.Get();
  if (parent == nullptr) return;
  parent->AttachChild(source.Get());
  source->UpdateDownward(0.0f, true);
}

void LightManager::AddTarget(ni::NiPointer<LMTarget>& target, const ni::NiPoint3& offset, ni::NiNode* node) {
  if (node == nullptr) {
    target = nullptr;
    return;
  }
  // Registering the node lets the shared directional light reach it; UpdateEffects below then runs
  // with both the registration and the new holder in place.
  Directional->AddAffectedNode(node);
  target = ni::NiNew<LMTarget>(node, 1, LMTarget::kObject);
  LinkTarget(target.Get());
  target->local.translation = offset;
  node->AttachChild(target.Get());
  target->UpdateDownward(0.0f, true);
  node->UpdateEffects();
}

void LightManager::AddFixedPair(LevelData& level, const ni::NiColor& colour, const ni::NiColor& ambient,
                                std::int32_t type) {
  ni::NiPointer<LMSource> source = ni::NiNew<LMSource>();
  source->Colour = colour;
  source->Range = 1.0f;
  source->Type = type;
  LinkSource(source.Get());
  FixedSource = source;  // the previous one unlinks itself when nothing else holds it
  level.AmbientColor = ambient;
}

int LightManager::CompareWeight(const void* a, const void* b) {
  // The sorted elements are themselves pointers, hence the double indirection. Weights 12, 30 and
  // 0 end up as 30, 12, 0.
  const float wa = (*static_cast<LMSource* const*>(a))->Weight;
  const float wb = (*static_cast<LMSource* const*>(b))->Weight;
  if (wa > wb) return -1;
  if (wa < wb) return 1;
  return 0;
}

void LightManager::Update(LevelData& level, float frameTime) {
  if (level.Player == nullptr) return;
  if (!SceneTarget) {
    SceneTarget = ni::NiNew<LMTarget>(level.SceneRoot.Get(), 5, LMTarget::kScene);
    LinkTarget(SceneTarget.Get());
  }

  for (LMSource* s = FirstSource; s != nullptr; s = s->NextSource) {
    if (s->Type == 2) {
      const float r = static_cast<float>(Random());
      // Moves a fifth of the way towards a random range, which is 50 to 60 for r from 0 to 32767,
      // so the light flickers smoothly: a range of 50 with r at 32767 becomes 40 + 12 = 52.
      s->Range = 0.8f * s->Range + 0.2f * (50.0f + 10.0f * r / 32767.0f);
    }
    s->UpdateDownward(0.0f, true);
  }

  candidates_.clear();
  ni::NiCamera* camera = level.CameraRef ? level.CameraRef->GetNiCamera() : nullptr;
  if (camera != nullptr) {
    const ni::NiPoint3 eye = camera->world.translation;
    const ni::NiPoint3 view = camera->worldDirection;
    for (LMSource* s = FirstSource; s != nullptr; s = s->NextSource) {
      if (s->Type == 3 || s->Type == 4) {
        s->Weight = 0.0f;
        candidates_.push_back(s);
        continue;
      }
      if (!(s->Range > 0.0f)) {
        s->Weight = -1.0f;
        continue;
      }
      float w = (s->world.translation - eye).Dot(view);
      // A source behind the eye still counts while its range reaches past the eye's plane: with
      // range 10, a depth of -3 becomes 0 and stays, while -12 remains negative and is left out.
      if (-s->Range < w && w < 0.0f) w = 0.0f;
      if (s->Type == 8) w *= 5.0f;
      s->Weight = w;
      if (w >= 0.0f) candidates_.push_back(s);
    }
    QSort(candidates_.data(), candidates_.size(), sizeof(LMSource*), &LightManager::CompareWeight);
  }

  // Without a camera candidates_ is empty, yet the targets are still fed so that their point
  // lights go off.
  const ni::NiMatrix3 cameraRotation = camera != nullptr ? camera->local.rotation : ni::NiMatrix3::Identity();
  for (LMTarget* t = FirstTarget; t != nullptr; t = t->NextTarget) Feed(*t, cameraRotation, frameTime);
}

void LightManager::Feed(LMTarget& target, const ni::NiMatrix3& cameraRotation, float frameTime) {
  target.UpdateDownward(0.0f, true);
  const ni::NiPoint3 p = target.world.translation;
  const bool scene = target.Kind == LMTarget::kScene;
  std::size_t pointIndex = 0;
  int directionalCount = 0;
  for (LMSource* s : candidates_) {
    if (FeedsScene(s->Type) != scene) continue;
    const ni::NiPoint3 position = s->world.translation;
    if (!scene) {
      const ni::NiPoint3 d = p - position;
      if (d.Dot(d) > s->Range * s->Range) continue;
    }
    if (IsDirectional(s->Type)) {
      target.Fade += frameTime;
      const float w = (!scene && target.Fade < 0.5f) ? 2.0f * target.Fade : 1.0f;
      // There is one directional light per target, so when several directional sources qualify the
      // last in sorted order overwrites the others.
      ni::NiDirectionalLight& light = scene ? *Directional : *target.Directional;
      light.local.translation = position;
      light.diffuse = s->Colour;
      light.ambient = {};
      light.specular = {};
      if (s->Type == 3) light.local.rotation = RotationZ(kHalfPi);
      else if (s->Type == 4) light.local.rotation = cameraRotation;
      else light.local.rotation = RotationZ(0.36f * std::sin(2.36f * target.Fade) - kHalfPi);
      light.dimmer = w;
      light.on = 1;
      light.UpdateDownward(0.0f, true);
      ++directionalCount;
    } else if (pointIndex < target.PointLights.size()) {
      ni::NiPointLight& light = *target.PointLights[pointIndex];
      light.local.translation = position;
      light.diffuse = s->Colour;
      light.ambient = {};
      light.specular = {};
      light.constantAttenuation = 1.0f;
      light.linearAttenuation = 0.0f;
      // The range is positive here, as Update drops other point sources. Range 10 gives 0.1, so at
      // distance 10 the divisor is 1 + 0.1 * 100 = 11; the light falls to one eleventh at its
      // range, whatever that is.
      light.quadraticAttenuation = 10.0f / (s->Range * s->Range);
      light.dimmer = 1.0f;
      light.on = 1;
      light.UpdateDownward(0.0f, true);
      ++pointIndex;
    }
  }
  // Fades out at the rate it faded in: a dimmer of 1 reaches 0 after 0.5 of frame time. Resetting
  // Fade makes the next directional source ramp up from the start.
  if (!scene && directionalCount == 0 && target.Directional->on != 0) {
    ni::NiDirectionalLight& light = *target.Directional;
    light.dimmer -= 2.0f * frameTime;
    target.Fade = 0.0f;
    if (light.dimmer < 0.0f) {
      light.dimmer = 0.0f;
      light.on = 0;
    }
    ++light.revision;
  }
  // Lights not claimed this frame may still be on from the last one.
  for (; pointIndex < target.PointLights.size(); ++pointIndex) target.PointLights[pointIndex]->on = 0;
}

}  // namespace zov::game
