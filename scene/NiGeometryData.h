#pragma once
// Vertex data of the geometry kinds.
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObject.h"
#include "scene/NiRendererData.h"

namespace zov::ni {

class NiGeometryData : public NiObject {
 public:
  // Bits of changeFlags: while any is set the renderer fills its vertices again, then
  // clears them.
  static constexpr std::uint8_t kVerticesChanged = 0x1;
  static constexpr std::uint8_t kColorsChanged = 0x4;
  static constexpr std::uint8_t kTextureCoordsChanged =
      0x8;  // set by the texture-coordinate scroll controller

  NiGeometryData();
  std::string_view GetClassName() const override { return "NiGeometryData"; }
  void ReadFromStream(NiStream& stream) override;

  std::unique_ptr<NiGeometryRendererData> rendererData;  // made by the renderer
  std::uint16_t vertexCount = 0;
  std::vector<NiPoint3> vertices;
  std::vector<NiPoint3> normals;  // may be empty
  NiBoundingSphere modelBound;
  std::vector<NiColorA> colors;  // may be empty
  std::uint16_t textureSetCount = 0;
  // textureSetCount x vertexCount pairs, set after set.
  std::vector<NiTexCoord> textureCoords;
  std::uint8_t changeFlags = 0;

 protected:
  ~NiGeometryData() override;
};

class NiTriBasedGeomData : public NiGeometryData {
 public:
  NiTriBasedGeomData();
  std::string_view GetClassName() const override { return "NiTriBasedGeomData"; }

  std::uint16_t triangleCount = 0;

 protected:
  ~NiTriBasedGeomData() override;
};

class NiTriShapeData : public NiTriBasedGeomData {
 public:
  NiTriShapeData();
  std::string_view GetClassName() const override { return "NiTriShapeData"; }
  void ReadFromStream(NiStream& stream) override;

  std::vector<std::uint16_t> triangleList;  // three indices per triangle
  // Groups of vertex indices that share one position.
  std::vector<std::vector<std::uint16_t>> sharedVertexGroups;

 protected:
  ~NiTriShapeData() override;
};

class NiTriStripsData : public NiTriBasedGeomData {
 public:
  NiTriStripsData();
  std::string_view GetClassName() const override { return "NiTriStripsData"; }
  void ReadFromStream(NiStream& stream) override;

  // Filled by code that builds strips; the stream reader leaves them empty.
  std::vector<std::uint16_t> stripLengths;
  std::vector<std::uint16_t> stripIndices;  // the strips one after another

 protected:
  ~NiTriStripsData() override;
};

// Built at run time by the effects code; the renderer only reads it.
class NiParticlesData : public NiGeometryData {
 public:
  NiParticlesData();
  std::string_view GetClassName() const override { return "NiParticlesData"; }

  // The scale of every particle's size: a particle spans its size either way from its centre.
  static constexpr float particleRadius = 1.0f;
  std::uint16_t activeCount = 0;
  std::vector<float> sizes;  // one per particle

 protected:
  ~NiParticlesData() override;
};

}  // namespace zov::ni
