#pragma once
#include <cstdint>

#include "scene/NiNode.h"

namespace zov::ni {

// Turns toward the camera when the cull traversal visits it; flag bits 10 to 12 hold the
// facing mode.
class NiBillboardNode : public NiNode {
 public:
  NiBillboardNode();
  std::string_view GetClassName() const override { return "NiBillboardNode"; }
  void ReadFromStream(NiStream& stream) override;

  // What the last update was called with, so that facing can update the children again.
  float lastUpdateTime = 0.0f;
  std::uint8_t lastUpdateControllers = 1;

 protected:
  ~NiBillboardNode() override;
};

}  // namespace zov::ni
