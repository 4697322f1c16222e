#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiWeakPointer.h"

namespace zov::ni {

// A polygon through which the cull traversal sees the adjoining object.
class NiPortal : public NiAVObject {
 public:
  static constexpr std::uint16_t kEnabled = 0x0100;
  static constexpr std::uint16_t kTraversing = 0x0200;  // set during its visit

  NiPortal();
  std::string_view GetClassName() const override { return "NiPortal"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void UpdateWorldTransform() override;
  void UpdateWorldBound() override;
  void OnVisible(NiCullContext& context) override;

  std::uint16_t planeReserve = 0;  // edge planes reserved when visited
  std::vector<NiPoint3> modelVertices;
  std::vector<NiPoint3> worldVertices;
  NiBoundingSphere modelBound;
  std::uint32_t adjoinerLinkId = kNoLinkId;
  NiWeakPointer<NiAVObject> adjoiner;  // not counted: the scene holds it
  std::vector<NiPlane> edgePlanes;

 protected:
  ~NiPortal() override;
};

}  // namespace zov::ni
