#pragma once
#include "scene/NiNode.h"

namespace zov::ni {

// A node with a splitting plane.
class NiBSPNode : public NiNode {
 public:
  NiBSPNode();
  std::string_view GetClassName() const override { return "NiBSPNode"; }
  void ReadFromStream(NiStream& stream) override;
  void OnVisible(NiCullContext& context) override;

  NiPlane modelPlane;

 protected:
  ~NiBSPNode() override;
};

// A room wall: the inside of its world plane is inside the room.
class NiWall : public NiBSPNode {
 public:
  NiWall();
  std::string_view GetClassName() const override { return "NiWall"; }
  void UpdateWorldTransform() override;
  void OnVisible(NiCullContext& context) override;

  NiPlane worldPlane;

 protected:
  ~NiWall() override;
};

}  // namespace zov::ni
