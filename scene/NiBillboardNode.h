#pragma once
#include <cstdint>

#include "scene/NiNode.h"

namespace zov::ni {

class NiCamera;

// Turns toward the camera when the cull traversal visits it; flag bits 10 to 12 hold the
// facing mode.
class NiBillboardNode : public NiNode {
 public:
  NiBillboardNode();
  std::string_view GetClassName() const override { return "NiBillboardNode"; }
  void ReadFromStream(NiStream& stream) override;
  void UpdateDownward(float time, bool updateControllers) override;
  // Only with children: centred on the world translation and grown so that the bound
  // holds the children in every orientation.
  void UpdateWorldBound() override;
  void UpdateSelective(float time) override;
  void UpdateSelectiveRigid(float time) override;
  void OnVisible(NiCullContext& context) override;

  // Turns the node by its facing mode (flag bits 10 to 12) and updates the children.
  void FaceCamera(const NiCamera& camera);

  // What the last update was called with, so that facing can update the children again.
  float lastUpdateTime = 0.0f;
  std::uint8_t lastUpdateControllers = 1;

 protected:
  ~NiBillboardNode() override;
};

}  // namespace zov::ni
