#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

// A room bounded by walls, with the portals that lead in and out and the objects placed
// in it. Its children are of two kinds: its own (the out-portals, walls and fixtures a
// rebuild puts in, and until the first rebuild the children its file lists), and the nodes
// others hang in it with AttachChild (what stands in the room). A rebuild puts its own
// back, out-portals, walls, then fixtures, and keeps the others after them in their order:
// they stay until whoever hung them takes them away.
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

 private:
  // The children the last rebuild (or the file) put in: its own, taken out by the next
  // rebuild even when they left the lists (a removed fixture).
  std::vector<NiPointer<NiAVObject>> placed_;
};

}  // namespace zov::ni
