#include "scene/NiRoomGroup.h"

#include "scene/NiRoom.h"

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

}  // namespace zov::ni
