#include "characters/RideShared.h"

#include <cmath>
#include <memory>

#include "effects/EmitterDef.h"
#include "effects/ProjectileDef.h"
#include "scene/NiAVObject.h"
#include "shell/PadSet.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

const EmitterParam kCannonTrailRecords[] = {
    EmitterParam::Make(0, 0.0f, 3.0f),  EmitterParam::Make(2, 0.2f, 0.7f),  EmitterParam::Make(3, 0.0f, 1.0f),
    EmitterParam::Make(5, 0.0f, 0.5f),  EmitterParam::Make(7, 20.0f),       EmitterParam::Make(9, 0.0f),
    EmitterParam::Make(10, 1.0f),       EmitterParam::Make(16, 1.0f),       EmitterParam::Make(17, 2.0f, 6.0f),
    EmitterParam::Make(19, 0.5f, 0.0f), EmitterParam::Make(20, 1.0f, 1.0f, 0.7f),
};
// The rocket's smoke: the cannon's look, not additive, smaller and black.
const EmitterParam kRocketTrailRecords[] = {
    EmitterParam::Make(0, 0.0f, 3.0f),  EmitterParam::Make(2, 0.2f, 0.7f),  EmitterParam::Make(3, 0.0f, 1.0f),
    EmitterParam::Make(5, 0.0f, 0.5f),  EmitterParam::Make(7, 20.0f),       EmitterParam::Make(9, 0.0f),
    EmitterParam::Make(10, 1.0f),       EmitterParam::Make(16, 0.0f),       EmitterParam::Make(17, 1.0f, 3.0f),
    EmitterParam::Make(19, 0.5f, 0.0f), EmitterParam::Make(20, 0.0f, 0.0f, 0.0f),
};

}  // namespace

const TrailRecords kCannonTrail{kCannonTrailRecords, std::size(kCannonTrailRecords)};
const TrailRecords kRocketTrail{kRocketTrailRecords, std::size(kRocketTrailRecords)};

ni::NiMatrix3 RotationY(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  ni::NiMatrix3 r;
  r.m[0][0] = c, r.m[0][1] = 0.0f, r.m[0][2] = -s;
  r.m[1][0] = 0.0f, r.m[1][1] = 1.0f, r.m[1][2] = 0.0f;
  r.m[2][0] = s, r.m[2][1] = 0.0f, r.m[2][2] = c;
  return r;
}

ni::NiMatrix3 RotationX(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  ni::NiMatrix3 r;
  r.m[0][0] = 1.0f, r.m[0][1] = 0.0f, r.m[0][2] = 0.0f;
  r.m[1][0] = 0.0f, r.m[1][1] = c, r.m[1][2] = s;
  r.m[2][0] = 0.0f, r.m[2][1] = -s, r.m[2][2] = c;
  return r;
}

ni::NiMatrix3 FacingFrame(const ni::NiPoint3& forward) {
  ni::NiMatrix3 r;
  r.SetColumn(0, forward);
  r.SetColumn(1, {0.0f, 1.0f, 0.0f});
  r.SetColumn(2, Unit({-forward.z, 0.0f, forward.x}));
  return r;
}

ni::NiPoint3 FlatUnit(const ni::NiPoint3& v) { return Unit({v.x, 0.0f, v.z}); }

ni::NiPoint3 Unit(const ni::NiPoint3& v) {
  const float length = std::sqrt(v.Dot(v));
  if (!(length >= 1e-6f)) return {};
  return v * (1.0f / length);
}

input::Pad* LevelPad(const LevelData* level) {
  if (level == nullptr || level->Pads == nullptr) return nullptr;
  return level->Pads->active != nullptr ? level->Pads->active : level->Pads->pads[0];
}

void SetHidden(ni::NiAVObject& object, bool hidden) {
  object.flags = static_cast<std::uint16_t>(hidden ? object.flags | ni::NiAVObject::kAppCulled
                                                   : object.flags & ~ni::NiAVObject::kAppCulled);
}

void SetLaserColour(LaserDef& def, float red, float green, float blue) {
  def.Colour[0] = red;
  def.Colour[1] = green;
  def.Colour[2] = blue;
}

SpriteEmitterDef* MakeTrailEmitter(LevelData& level, const char* name, const char* texture, const TrailRecords& look) {
  if (level.Defs == nullptr) return nullptr;
  std::unique_ptr<SpriteEmitterDef> made = SpriteEmitterDef::Create();
  made->Name = name;
  auto* emitter = static_cast<SpriteEmitterDef*>(level.Defs->Add(std::move(made)));
  if (emitter == nullptr) return nullptr;
  emitter->SetTexture(texture, &level);
  for (std::size_t i = 0; i < look.count; ++i) EmitterDef::ApplyParameter(*emitter, look.records[i], &level);
  return emitter;
}

}  // namespace zov::game
