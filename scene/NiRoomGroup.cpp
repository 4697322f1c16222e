#include "scene/NiRoomGroup.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiRoom.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiRoomGroup::NiRoomGroup() = default;
// Members go in reverse order: rooms, linked object, room ids, last room.
NiRoomGroup::~NiRoomGroup() = default;

NiRoom* NiRoomGroup::FindRoom(const NiPoint3& point) const {
  for (const NiPointer<NiRoom>& room : rooms) {
    if (room && room->Contains(point)) return room.Get();
  }
  return nullptr;
}

void NiRoomGroup::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  linkedObjectLinkId = stream.ReadU32();
  stream.ReadU32Array(roomLinkIds);
}

void NiRoomGroup::ResolveLinks(NiStream& stream) {
  NiNode::ResolveLinks(stream);
  linkedObject = stream.ResolveLinkID(linkedObjectLinkId);
  const bool atFront = stream.GetVersion() >= 0x04010008;
  for (std::uint32_t id : roomLinkIds) {
    NiRoom* room = stream.ResolveLinkAs<NiRoom>(id);
    if (!room) continue;
    rooms.emplace(atFront ? rooms.begin() : rooms.end(), room);
  }
}

void NiRoomGroup::VisitLinks(NiLinkVisitor& visitor) {
  NiNode::VisitLinks(visitor);
  visitor.Visit(lastRoom);
  visitor.Visit(linkedObject);
  visitor.VisitAll(rooms);
}

}  // namespace zov::ni
