#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

class NiRoom;

// A set of rooms.
class NiRoomGroup : public NiNode {
 public:
  NiRoomGroup();
  std::string_view GetClassName() const override { return "NiRoomGroup"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void OnVisible(NiCullContext& context) override;

  // The first room of the list that contains the point; null when none does.
  NiRoom* FindRoom(const NiPoint3& point) const;

  NiPointer<NiRoom> lastRoom;  // held the camera when last drawn
  std::uint32_t linkedObjectLinkId = kNoLinkId;
  std::vector<std::uint32_t> roomLinkIds;
  NiPointer<NiObject> linkedObject;  // held, never drawn
  std::vector<NiPointer<NiRoom>> rooms;

 protected:
  ~NiRoomGroup() override;
};

}  // namespace zov::ni
