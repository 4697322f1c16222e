#pragma once
#include <cstdint>

#include "scene/NiRendererData.h"

namespace zov::ni {
class NiGeometryData;
}
namespace zov::render::xd3d {
class XD3DResource;
}

namespace zov::render::nixbox {

class NiXBoxGeometryGroup;
struct NiXBoxChip;

// Where one geometry data's vertices and indices live on the device, and how to draw them.
// Screen textures hang it on themselves too.
class NiGeometryBufferData : public ni::NiGeometryRendererData, public ni::NiScreenTextureRendererData {
 public:
  static constexpr std::uint32_t kStatic = 0x1;
  static constexpr std::uint32_t kHasNormals = 0x800000;

  NiGeometryBufferData() = default;
  NiGeometryBufferData(const NiGeometryBufferData&) = delete;
  NiGeometryBufferData& operator=(const NiGeometryBufferData&) = delete;
  // Leaves its group, gives back its vertex memory and releases its index buffer.
  ~NiGeometryBufferData() override;

  // Bits 0-7 from the precache caller, bit 23 normals, bits 24-31 texture-set count.
  std::uint32_t flags = 0;
  NiXBoxGeometryGroup* group = nullptr;  // null once the group is gone
  std::uint32_t vertexFormat = 0;
  std::uint32_t stride = 0;
  std::uint32_t vertexCount = 0;
  NiXBoxChip* chip = nullptr;
  std::uint32_t indexCount = 0;
  std::uint32_t indexCapacity = 0;  // bytes
  xd3d::XD3DResource* indexBuffer = nullptr;
  std::uint32_t baseVertexIndex = 0;
  std::uint32_t primitiveType = 5;
  std::uint32_t primitiveCount = 0;
  std::uint32_t stripCount = 1;
  bool hasStrips = false;
  bool hasIndices = false;
  ni::NiGeometryData* data = nullptr;  // the owner, not counted
};

}  // namespace zov::render::nixbox
