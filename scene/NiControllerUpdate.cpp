// The time mapping of the controller base, the controller chains, and the per-update
// work of the controller kinds.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "scene/NiAnimationData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeomMorpherController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiKeyInterpolation.h"
#include "scene/NiNode.h"
#include "scene/NiProperty.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiUVController.h"

namespace zov::ni {

// ---- NiTimeController ----

void NiTimeController::Update(float) {}

double NiTimeController::ComputeScaledTime(float time) {
  if (firstUpdateTime == -FLT_MAX) firstUpdateTime = time;
  float elapsed;
  if (lastUpdateTime == -FLT_MAX) {
    accumulatedTime = 0.0f;
    elapsed = (flags & kStartAtFirstUpdate) ? 0.0f : time;
  } else {
    elapsed = time - lastUpdateTime;
  }
  lastUpdateTime = time;
  const float accumulated = accumulatedTime + frequency * elapsed;
  accumulatedTime = accumulated;
  double scaled = static_cast<float>(phase + accumulated);

  const double begin = beginTime;
  const double end = endTime;
  const double span = static_cast<float>(endTime - beginTime);
  switch (GetCycleType()) {
    case kLoop:
      if (span == 0.0) {
        scaled = begin;
      } else {
        scaled = begin + std::fmod(scaled, span);
        if (scaled < 0.0) scaled += span;
      }
      break;
    case kReverse:
      if (span == 0.0) {
        scaled = begin;
      } else {
        double u = std::fmod(scaled, 2.0 * span);
        if (u < 0.0) u += 2.0 * span;
        if (u > span) u = 2.0 * span - u;
        scaled = begin + u;
      }
      break;
    default:
      break;
  }
  if (scaled > end) scaled = end;
  if (scaled < begin) scaled = begin;
  return scaled;
}

bool NiTimeController::SkipUpdate(float time) {
  if (!IsActive() || time == lastUpdateTime) return true;
  if (!computesOwnTime) return false;
  const float scaled = static_cast<float>(ComputeScaledTime(time));
  if (scaled == currentTime) return true;
  currentTime = scaled;
  return false;
}

void NiTimeController::SetTarget(NiObjectNET* object) {
  if (object == target) return;
  const NiPointer<NiTimeController> hold(this);
  if (target) target->RemoveController(this);
  target = object;
  if (object && !object->HasController(this)) {
    next = object->controllers;
    object->controllers = this;
  }
}

// ---- Controller chains ----

bool NiObjectNET::HasController(const NiTimeController* controller) const {
  for (const NiTimeController* c = controllers.Get(); c; c = c->next.Get()) {
    if (c == controller) return true;
  }
  return false;
}

void NiObjectNET::RemoveController(NiTimeController* controller) {
  if (!controller) return;
  NiPointer<NiTimeController>* link = &controllers;
  while (*link && link->Get() != controller) link = &(*link)->next;
  if (!*link) return;
  const NiPointer<NiTimeController> hold(controller);
  *link = controller->next;
  controller->next = nullptr;
}

namespace {

void SwitchControllers(NiObjectNET* object, bool active) {
  for (NiTimeController* c = object->controllers.Get(); c; c = c->next.Get()) {
    c->SetActive(active);
    c->lastUpdateTime = -FLT_MAX;
    if (c->flags & NiTimeController::kStartAtFirstUpdate) c->firstUpdateTime = -FLT_MAX;
  }
  auto* avObject = dynamic_cast<NiAVObject*>(object);
  if (!avObject) return;
  for (const NiPointer<NiProperty>& property : avObject->properties) {
    if (property && property->controllers) SwitchControllers(property.Get(), active);
  }
  if (auto* node = dynamic_cast<NiNode*>(avObject)) {
    for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
      if (child) SwitchControllers(child.Get(), active);
    }
  }
}

}  // namespace

void NiObjectNET::ActivateControllersRecursive() { SwitchControllers(this, true); }
void NiObjectNET::DeactivateControllersRecursive() { SwitchControllers(this, false); }

void ActivateControllers(NiObjectNET* object) {
  if (object) object->ActivateControllersRecursive();
}

void DeactivateControllers(NiObjectNET* object) {
  if (object) object->DeactivateControllersRecursive();
}

// ---- NiKeyframeController ----

void NiKeyframeController::Update(float time) {
  bool sample = false;
  if (IsActive() && time != lastUpdateTime) {
    if (computesOwnTime) {
      const float scaled = static_cast<float>(ComputeScaledTime(time));
      if (scaled != currentTime) {
        currentTime = scaled;
        sample = true;
      } else {
        sample = forceSample;
      }
    } else {
      sample = true;
    }
  } else {
    sample = IsActive() && forceSample;
  }
  if (!sample) return;
  NiKeyframeData* keys = GetData();
  if (!keys) return;
  currentTime = static_cast<float>(ComputeScaledTime(time));
  if (auto* object = dynamic_cast<NiAVObject*>(target.Get())) {
    if (keys->rotations.type == 4 && !keys->rotations.eulerKeys.empty()) {
      object->local.rotation =
          EvaluateEulerRotation(keys->rotations.eulerKeys[0], currentTime).ToRotation();
    }
    if (!keys->positions.keys.empty())
      object->local.translation = InterpolatePosKeys(keys->positions, currentTime, positionCursor);
    if (!keys->scales.keys.empty())
      object->local.scale = std::fabs(InterpolateFloatKeys(keys->scales, currentTime, scaleCursor));
  }
  forceSample = false;
}

namespace {

template <class Key>
void WidenKeyRange(const std::vector<Key>& keys, float& begin, float& end) {
  if (keys.empty()) return;
  begin = std::min(begin, keys.front().time);
  end = std::max(end, keys.back().time);
}

}  // namespace

void NiKeyframeController::ComputeKeyRange() {
  beginTime = FLT_MAX;
  endTime = -FLT_MAX;
  NiKeyframeData* keys = GetData();
  if (!keys) return;
  if (keys->rotations.type == 4) {
    for (const NiEulerRotKeys& euler : keys->rotations.eulerKeys) {
      for (const NiFloatKeyGroup& axis : euler.angles) WidenKeyRange(axis.keys, beginTime, endTime);
    }
  } else {
    WidenKeyRange(keys->rotations.keys, beginTime, endTime);
  }
  WidenKeyRange(keys->positions.keys, beginTime, endTime);
  WidenKeyRange(keys->scales.keys, beginTime, endTime);
}

// ---- Material, visibility and flipbook controllers ----

void NiAlphaController::Update(float time) {
  auto* material = dynamic_cast<NiMaterialProperty*>(target.Get());
  if (!material || SkipUpdate(time)) return;
  NiFloatData* keys = GetData();
  if (!keys || keys->keys.keys.empty()) return;
  ++material->revision;
  material->alpha = InterpolateFloatKeys(keys->keys, currentTime, cursor);
}

void NiMaterialColorController::Update(float time) {
  if (SkipUpdate(time)) return;
  NiPosData* keys = GetData();
  if (!keys || keys->keys.keys.empty()) return;
  auto* material = dynamic_cast<NiMaterialProperty*>(target.Get());
  const unsigned selector = (flags >> 4) & 7;
  if (!material || selector > 3) return;
  NiColor* colors[4] = {&material->ambient, &material->diffuse, &material->specular,
                        &material->emissive};
  const NiPoint3 value = InterpolatePosKeys(keys->keys, currentTime, cursor);
  *colors[selector] = {std::clamp(value.x, 0.0f, 1.0f), std::clamp(value.y, 0.0f, 1.0f),
                       std::clamp(value.z, 0.0f, 1.0f)};
  ++material->revision;
}

void NiVisController::Update(float time) {
  if (SkipUpdate(time)) return;
  NiVisData* keys = GetData();
  if (!keys || keys->keys.empty()) return;
  cursor = 0;
  const std::uint8_t visible = LookupVisKey(keys->keys, currentTime, cursor);
  if (auto* object = dynamic_cast<NiAVObject*>(target.Get())) {
    object->flags = static_cast<std::uint16_t>(visible ? object->flags & ~NiAVObject::kAppCulled
                                                       : object->flags | NiAVObject::kAppCulled);
  }
}

void NiFlipController::Update(float time) {
  if (SkipUpdate(time)) return;
  const std::uint32_t count = static_cast<std::uint32_t>(textures.size());
  // A flipbook without time shows its first image rather than dividing by zero; a time
  // an owner set before the begin time shows the first image too.
  std::int64_t index = 0;
  if (duration != 0.0f) {
    const float position = (currentTime - beginTime) * static_cast<float>(count) / duration;
    if (position > 0.0f) index = static_cast<std::int64_t>(std::min(position, 4.0e9f));
  }
  if (index >= count) index = count == 0 ? 0 : count - 1;
  currentIndex = static_cast<std::uint32_t>(index);
  auto* texturing = dynamic_cast<NiTexturingProperty*>(target.Get());
  if (!texturing || count == 0) return;
  // The slot comes from the file; one far beyond any real map list is damage, and making
  // the map there would size the list from it.
  if (textureSlot > kMaxTextureSlot) return;
  NiSourceTexture* image = textures[currentIndex].Get();
  if (texturing->HasMap(textureSlot)) {
    if (textureSlot < texturing->maps.size()) texturing->maps[textureSlot].texture = image;
    return;
  }
  NiTexturingProperty::MapRecord record;
  record.sourceTextureLinkId = kNoLinkId;
  record.clampMode = 3;
  record.filterMode = 1;
  record.textureSet = 0;
  record.l = 0;
  record.k = -75;
  record.bumpFlag = textureSlot == NiTexturingProperty::kBumpMap ? 1 : 0;
  record.texture = image;
  record.bumpLumaScale = 1.0f;
  record.bumpLumaOffset = 0.0f;
  record.bumpMatrix[0] = 0.5f;
  record.bumpMatrix[1] = 0.0f;
  record.bumpMatrix[2] = 0.0f;
  record.bumpMatrix[3] = 0.5f;
  texturing->SetMap(textureSlot, record);
}

// ---- Texture-coordinate and morph controllers ----

void NiUVController::Update(float time) {
  if (SkipUpdate(time)) return;
  pending = true;
}

void NiUVController::ApplyDeferred() {
  if (!pending) return;
  pending = false;
  auto* geometry = dynamic_cast<NiGeometry*>(target.Get());
  if (!geometry || !geometry->data || geometry->data->textureSetCount <= textureSet) return;
  NiGeometryData& geometryData = *geometry->data;
  float values[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  if (data) {
    for (int i = 0; i < 4; ++i) {
      if (!data->groups[i].keys.empty())
        values[i] = InterpolateFloatKeys(data->groups[i], currentTime, cursors[i]);
    }
  }
  const float ratioU = values[2] / applied[2];
  const float ratioV = values[3] / applied[3];
  const float offsetU = values[0] - applied[0] * ratioU;
  const float offsetV = values[1] - applied[1] * ratioV;
  const float centreU = (1.0f - ratioU) * 0.5f;
  const float centreV = (1.0f - ratioV) * 0.5f;
  const std::size_t first = std::size_t{textureSet} * geometryData.vertexCount;
  const std::size_t last =
      std::min(first + geometryData.vertexCount, geometryData.textureCoords.size());
  for (std::size_t i = first; i < last; ++i) {
    NiTexCoord& uv = geometryData.textureCoords[i];
    uv.u = uv.u * ratioU + offsetU + centreU;
    uv.v = uv.v * ratioV + offsetV + centreV;
  }
  std::copy(values, values + 4, applied);
  geometryData.changeFlags |= NiGeometryData::kTextureCoordsChanged;
}

void NiUVController::ComputeKeyRange() {
  beginTime = FLT_MAX;
  endTime = -FLT_MAX;
  if (!data) return;
  for (const NiFloatKeyGroup& group : data->groups) WidenKeyRange(group.keys, beginTime, endTime);
}

void NiGeomMorpherController::Update(float time) {
  if (!data || !IsActive() || time == lastUpdateTime) return;
  if (!computesOwnTime) {
    pending = true;
    return;
  }
  const float scaled = static_cast<float>(ComputeScaledTime(time));
  if (scaled != currentTime) {
    currentTime = scaled;
    pending = true;
  } else if (alwaysUpdate) {
    pending = true;
  }
}

}  // namespace zov::ni
