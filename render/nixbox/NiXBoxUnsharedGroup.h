#pragma once
#include "render/nixbox/NiXBoxGeometryGroup.h"

namespace zov::render::nixbox {

// Gives each member a vertex buffer of its own.
class NiXBoxUnsharedGroup : public NiXBoxGeometryGroup {
 public:
  using NiXBoxGeometryGroup::NiXBoxGeometryGroup;
  ~NiXBoxUnsharedGroup() override;
  NiXBoxChip* AddObject(NiGeometryBufferData* renderData) override;
  void RemoveObject(NiGeometryBufferData* renderData) override;
};

}  // namespace zov::render::nixbox
