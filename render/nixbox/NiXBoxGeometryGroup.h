#pragma once
#include <cstdint>
#include <functional>
#include <set>

#include "scene/NiGeometryGroup.h"

namespace zov::ni {
class NiGeometryData;
class NiScreenTexture;
class NiSkinInstance;
struct NiPoint3;
struct NiColorA;
struct NiTexCoord;
}  // namespace zov::ni
namespace zov::render::xd3d {
class XD3DDevice;
class XD3DResource;
}  // namespace zov::render::xd3d

namespace zov::render::nixbox {

class NiGeometryBufferData;
struct NiXBoxBlock;

// One stretch of vertex memory.
struct NiXBoxChip {
  std::uint32_t index = 0;       // slot in its block's chip table
  NiXBoxBlock* block = nullptr;  // null for a chip of its own
  xd3d::XD3DResource* buffer = nullptr;
  std::uint32_t offset = 0;  // bytes
  std::uint32_t size = 0;    // bytes
};

// The vertex layout of a geometry data.
struct NiXBoxVertexLayout {
  std::uint32_t format = 0;  // FVF code
  std::uint32_t stride = 0;
  std::uint32_t coordinateSets = 0;
  bool normals = false;
  bool colors = false;
};

// Owns the vertex memory of its member render data.
class NiXBoxGeometryGroup : public ni::NiGeometryGroup {
 public:
  using BlockIdSource = std::function<std::uint32_t()>;

  NiXBoxGeometryGroup(xd3d::XD3DDevice* device, BlockIdSource nextBlockId);
  // Detaches every member: they keep no chip and no group.
  ~NiXBoxGeometryGroup() override;

  virtual NiXBoxChip* AddObject(NiGeometryBufferData* renderData) = 0;
  virtual void RemoveObject(NiGeometryBufferData* renderData) = 0;

  xd3d::XD3DDevice* GetDevice() const { return device_; }
  std::set<NiGeometryBufferData*>& Members() { return members_; }

  static NiXBoxVertexLayout ComputeVertexFormat(const ni::NiGeometryData& data);
  // Gives the data render data in the group unless it has some.
  static void CreateData(NiXBoxGeometryGroup* group, ni::NiGeometryData* data);
  static void CreateScreenTextureData(NiXBoxGeometryGroup* group, ni::NiScreenTexture* screenTexture);
  static NiXBoxChip* FillVertices(xd3d::XD3DDevice* device, std::uint32_t frame, ni::NiGeometryData* data,
                                  ni::NiSkinInstance* skin, bool full, NiXBoxChip* chip, std::uint8_t* destination);
  static xd3d::XD3DResource* CopyIndices(xd3d::XD3DDevice* device, const std::uint16_t* indices, std::uint32_t count,
                                         xd3d::XD3DResource* buffer, std::uint32_t& capacity);
  // Pre-transformed vertices of screen rectangles: x, y, 0, 1, colour, u, v.
  static NiXBoxChip* FillScreenVertices(xd3d::XD3DDevice* device, NiGeometryBufferData* renderData,
                                        std::uint32_t count, const float* positions, const std::uint32_t* colors,
                                        const float* coordinates, NiXBoxChip* chip);
  static void SkinVertices(const ni::NiSkinInstance& skin, const ni::NiPoint3* positions, std::size_t positionCount,
                           const ni::NiPoint3* normals, std::size_t normalCount, std::uint32_t count,
                           std::uint8_t* destination, std::uint8_t* normalDestination, std::uint32_t stride);
  // 1/sqrt by the table-driven square root the skinning normalises with.
  static float FastSquareRoot(float value);

 protected:
  xd3d::XD3DDevice* device_;
  std::set<NiGeometryBufferData*> members_;
  BlockIdSource nextBlockId_;
};

}  // namespace zov::render::nixbox
