#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiNode.h"

namespace zov::ni {

class NiCamera;
class NiGeometry;
class NiOutlineData;

// Draws cartoon outlines around its geometry children.
class NiOutline : public NiNode {
 public:
  NiOutline();
  std::string_view GetClassName() const override { return "NiOutline"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  std::uint32_t dataLinkId = kNoLinkId;
  NiPointer<NiOutlineData> data;
  float fadeFactor = 1.0f;     // outlines show while at least 1e-4
  NiCamera* camera = nullptr;  // not counted: the camera of the last cull visit
  std::vector<NiPointer<NiGeometry>> outlinedGeometry;
  std::vector<float> zPriorities;  // one per outlined geometry

  // Where a renderer writes the world vertices of the outlined geometry it draws now
  // (room: how many fit); null outside an outlined geometry's visit.
  static NiPoint3* GetVertexTarget(std::size_t& room);
  static void ClearVertexTarget();

 protected:
  ~NiOutline() override;
};

}  // namespace zov::ni
