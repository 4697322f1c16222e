#include "scene/NiRoom.h"

#include <algorithm>

#include "scene/NiBSPNode.h"

namespace zov::ni {

NiRoom::NiRoom() = default;
NiRoom::~NiRoom() = default;

void NiRoom::AddObject(NiAVObject* object) {
  if (std::find(fixtures.begin(), fixtures.end(), object) != fixtures.end()) return;
  fixtures.emplace_back(object);
  RebuildChildren();
}

void NiRoom::RemoveObject(NiAVObject* object) {
  const auto it = std::find(fixtures.begin(), fixtures.end(), object);
  if (it == fixtures.end()) return;
  fixtures.erase(it);
  RebuildChildren();
}

void NiRoom::RebuildChildren() {
  RemoveAllChildren();
  for (const auto* list : {&outPortals, &walls, &fixtures}) {
    for (const NiPointer<NiAVObject>& object : *list) AttachChild(object.Get(), true);
  }
}

bool NiRoom::Contains(const NiPoint3& point) const {
  for (const NiPointer<NiAVObject>& entry : walls) {
    const auto* wall = dynamic_cast<const NiWall*>(entry.Get());
    if (wall && wall->worldPlane.Distance(point) < 0.0f) return false;
  }
  return true;
}

}  // namespace zov::ni
