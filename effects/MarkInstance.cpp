#include "effects/MarkInstance.h"

#include <cmath>
#include <numbers>

#include "base/Random.h"
#include "effects/ScorchMark.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {

std::unique_ptr<MarkInstance> MarkInstance::Create(LevelData* level, SMarkFactoryDef* factory, Owner* owner,
                                                   std::uint32_t slots, const char* name) {
  auto ring = std::make_unique<MarkInstance>(level, factory);
  ring->SlotCount = slots != 0 ? slots : 16;
  ring->NextSlot = 0;
  ring->Slots.assign(ring->SlotCount, nullptr);
  ring->SetName(name);
  ring->SetOwner(owner);
  ring->MarkDef = factory != nullptr ? factory->MarkDef : nullptr;
  return ring;
}

MarkInstance::~MarkInstance() {
  for (ScorchMark* mark : Slots) {
    if (mark == nullptr || MarkDef == nullptr) continue;
    // Only marks still alive as instances of the definition are touched.
    for (GameObject* live = MarkDef->FirstInstance; live != nullptr; live = live->NextInstance) {
      if (live == mark) {
        mark->Dead = 1;
        break;
      }
    }
  }
  Slots.clear();
}

void MarkInstance::OnAttach() {
  if (OwnerRef != nullptr) Node->UpdateDownward(Age, true);
}

float MarkInstance::RadiusOf(int kind) const {
  // The definition holds radii for kinds 0 and 1; any other kind takes kind 0's.
  const int index = kind == 1 ? 1 : 0;
  return MarkDef->MarkParameters[index];
}

bool MarkInstance::AddMarkOnSurface(int kind, const ni::NiPoint3& point, const ni::NiPoint3& normal) {
  ni::NiPoint3 n = normal;
  ni::NiPoint3::Normalize(n);
  // The mark's quad lies in its xy plane and is drawn from its +z side, where it stands off
  // the surface: a rotation turns +z to the normal, about the unit axis (n.y, -n.x, 0)
  // across the two. A rotation and not a mirror, so that the quad keeps its winding and is
  // drawn from the room; a floor needs no turn and a ceiling half a turn about x.
  const float across = std::sqrt(n.x * n.x + n.y * n.y);
  ni::NiMatrix3 orientation;
  if (across > 1e-6f) {
    ni::NiMatrix3::FromAxisAngle(orientation, std::atan2(across, n.z), n.y / across, -n.x / across, 0.0f);
  } else if (n.z < 0.0f) {
    ni::NiMatrix3::FromAxisAngle(orientation, std::numbers::pi_v<float>, 1.0f, 0.0f, 0.0f);
  }
  return AddMark(kind, point, orientation, n);
}

bool MarkInstance::AddMark(int kind, const ni::NiPoint3& point, const ni::NiMatrix3& orientation,
                           const ni::NiPoint3& normal) {
  if (MarkDef == nullptr || Slots.empty()) return false;
  for (ScorchMark* mark : Slots) {
    if (mark == nullptr) break;
    if (!mark->Quad) continue;
    const ni::NiPoint3 offset = mark->Node->local.translation - point;
    if (std::sqrt(offset.Dot(offset)) < RadiusOf(mark->Kind) + RadiusOf(kind)) {
      mark->Age = 0.0f;
      mark->Dead = 0;
      return false;
    }
  }
  if (ScorchMark*& old = Slots[NextSlot]; old != nullptr) {
    old->Dead = 1;
    old = nullptr;
  }
  ScorchMark* mark = nullptr;
  if (MarkDef->Texture) {
    mark = new ScorchMark(Level, MarkDef);
    mark->SetOwner(OwnerRef);
    mark->SetName(InstanceName ? InstanceName->c_str() : nullptr);
    mark->SetTranslate(point);
    mark->SetRotate(orientation);
    mark->Kind = kind;
    mark->Build();
    const float spin = static_cast<float>(Random()) / 32767.0f * 3.0f;
    // A spin about the unit normal stays a rotation; without a normal there is no axis to
    // spin about.
    ni::NiPoint3 axis = normal;
    if (ni::NiPoint3::Normalize(axis) > 0.0f) {
      ni::NiMatrix3 turn;
      ni::NiMatrix3::FromAxisAngle(turn, spin, axis.x, axis.y, axis.z);
      mark->Node->local.rotation = turn * mark->Node->local.rotation;
    }
    mark->Node->UpdateDownward(0.0f, true);
  }
  Slots[NextSlot] = mark;
  NextSlot = NextSlot + 1 == SlotCount ? 0 : NextSlot + 1;
  return true;
}

}  // namespace zov::game
