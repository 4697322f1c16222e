#include "scene/NiRoom.h"

#include <algorithm>
#include <unordered_set>

#include "scene/NiBSPNode.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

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
  // What others hung in the room stands in it still: kept, unless it is the room's own
  // (placed before, or listed now). A set: a stage's load rebuilds once per fixture.
  std::unordered_set<const NiAVObject*> own;
  for (const auto* list : {&placed_, &outPortals, &walls, &fixtures}) {
    for (const NiPointer<NiAVObject>& object : *list) own.insert(object.Get());
  }
  std::vector<NiPointer<NiAVObject>> kept;
  for (const NiPointer<NiAVObject>& child : GetChildren()) {
    if (child && own.count(child.Get()) == 0) kept.push_back(child);
  }
  RemoveAllChildren();
  placed_.clear();
  for (const auto* list : {&outPortals, &walls, &fixtures}) {
    for (const NiPointer<NiAVObject>& object : *list) {
      if (!object) continue;
      AttachChild(object.Get(), true);
      placed_.push_back(object);
    }
  }
  for (const NiPointer<NiAVObject>& object : kept) AttachChild(object.Get(), true);
}

bool NiRoom::Contains(const NiPoint3& point) const {
  for (const NiPointer<NiAVObject>& entry : walls) {
    const auto* wall = dynamic_cast<const NiWall*>(entry.Get());
    if (wall && wall->worldPlane.Distance(point) < 0.0f) return false;
  }
  return true;
}

void NiRoom::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  stream.ReadU32Array(wallLinkIds);
  stream.ReadU32Array(inPortalLinkIds);
  stream.ReadU32Array(outPortalLinkIds);
  stream.ReadU32Array(fixtureLinkIds);
}

void NiRoom::ResolveLinks(NiStream& stream) {
  NiNode::ResolveLinks(stream);
  auto fill = [&stream](const std::vector<std::uint32_t>& ids,
                        std::vector<NiPointer<NiAVObject>>& list) {
    // Every id takes an entry, also one that names nothing.
    for (std::uint32_t id : ids) list.emplace_back(stream.ResolveLinkAs<NiAVObject>(id));
  };
  fill(wallLinkIds, walls);
  fill(inPortalLinkIds, inPortals);
  fill(outPortalLinkIds, outPortals);
  fill(fixtureLinkIds, fixtures);
  // The file's children are the room's own until the first rebuild.
  placed_.clear();
  for (const NiPointer<NiAVObject>& child : GetChildren()) {
    if (child) placed_.push_back(child);
  }
}

void NiRoom::VisitLinks(NiLinkVisitor& visitor) {
  NiNode::VisitLinks(visitor);
  visitor.VisitAll(walls);
  visitor.VisitAll(inPortals);
  visitor.VisitAll(outPortals);
  visitor.VisitAll(fixtures);
  visitor.VisitAll(placed_);
}

}  // namespace zov::ni
