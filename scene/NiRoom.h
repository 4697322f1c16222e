#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

// A room bounded by walls, with the portals that lead in and out and the objects placed
// in it. After a rebuild its children are the out-portals, the walls and the fixtures.
class NiRoom : public NiNode {
 public:
  NiRoom();
  std::string_view GetClassName() const override { return "NiRoom"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void OnVisible(NiCullContext& context) override;

  // Adds or removes a fixture and rebuilds the children; an object already placed, or
  // not placed, changes nothing.
  void AddObject(NiAVObject* object);
  void RemoveObject(NiAVObject* object);
  void RebuildChildren();
  // False when the point is outside the world plane of any wall; a room without walls
  // contains every point.
  bool Contains(const NiPoint3& point) const;

  // Meaningful only while loading.
  std::vector<std::uint32_t> wallLinkIds;
  std::vector<std::uint32_t> inPortalLinkIds;
  std::vector<std::uint32_t> outPortalLinkIds;
  std::vector<std::uint32_t> fixtureLinkIds;
  // Released in the reverse order: fixtures, out-portals, in-portals, walls.
  std::vector<NiPointer<NiAVObject>> walls;       // each a NiWall
  std::vector<NiPointer<NiAVObject>> inPortals;   // lead into this room
  std::vector<NiPointer<NiAVObject>> outPortals;  // lead out of it
  std::vector<NiPointer<NiAVObject>> fixtures;

 protected:
  ~NiRoom() override;
};

}  // namespace zov::ni
