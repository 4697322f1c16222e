/*
 * Fills the vertex arrays in the order the file stores them, then the subclass's triangle data.
 * Each count passes CheckCount before its array is sized. An absent or rejected array stays empty
 * while vertexCount keeps its value, so users must look at the array's own size.
 */
#include "scene/NiGeometryData.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiGeometryData::NiGeometryData() = default;
NiGeometryData::~NiGeometryData() = default;
NiTriBasedGeomData::NiTriBasedGeomData() = default;
NiTriBasedGeomData::~NiTriBasedGeomData() = default;
NiTriShapeData::NiTriShapeData() = default;
NiTriShapeData::~NiTriShapeData() = default;
NiTriStripsData::NiTriStripsData() = default;
NiTriStripsData::~NiTriStripsData() = default;
NiParticlesData::NiParticlesData() = default;
NiParticlesData::~NiParticlesData() = default;

void NiGeometryData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  vertexCount = stream.ReadU16();
  const std::uint32_t count = vertexCount;
  vertices.clear();
  normals.clear();
  colors.clear();
  textureCoords.clear();
  // The flag is read first because it takes up stream space whether or not an array follows.
  if (stream.ReadHasFlag() && stream.CheckCount(count, sizeof(NiPoint3))) {
    vertices.resize(count);
    stream.Read(vertices.data(), count * sizeof(NiPoint3));
  }
  if (stream.ReadHasFlag() && stream.CheckCount(count, sizeof(NiPoint3))) {
    normals.resize(count);
    stream.Read(normals.data(), count * sizeof(NiPoint3));
  }
  stream.ReadPoint3(modelBound.center);
  modelBound.radius = stream.ReadFloat();
  if (stream.ReadHasFlag() && stream.CheckCount(count, sizeof(NiColorA))) {
    colors.resize(count);
    stream.Read(colors.data(), count * sizeof(NiColorA));
  }
  textureSetCount = stream.ReadU16();
  // Older files hold four more bytes here, read only to keep the position right.
  if (stream.GetVersion() < 0x04010000) stream.ReadU32();
  // Widened before multiplying: 65535 sets of 65535 vertices make 4294836225 pairs, whose size in
  // bytes no longer fits 32 bits.
  const std::uint64_t pairs = std::uint64_t{textureSetCount} * count;
  if (stream.CheckCount(pairs, sizeof(NiTexCoord))) {
    textureCoords.resize(pairs);
    stream.Read(textureCoords.data(), pairs * sizeof(NiTexCoord));
  }
}

void NiTriShapeData::ReadFromStream(NiStream& stream) {
  NiTriBasedGeomData::ReadFromStream(stream);
  triangleCount = stream.ReadU16();
  // Counts indices, not triangles, and is not compared with triangleCount.
  const std::uint32_t indexCount = stream.ReadU32();
  triangleList.clear();
  if (stream.CheckCount(indexCount, 2)) {
    triangleList.resize(indexCount);
    stream.Read(triangleList.data(), std::uint64_t{indexCount} * 2);
  }
  const std::uint16_t groupCount = stream.ReadU16();
  sharedVertexGroups.clear();
  if (!stream.CheckCount(groupCount, 2)) return;
  sharedVertexGroups.resize(groupCount);
  for (std::vector<std::uint16_t>& group : sharedVertexGroups) {
    const std::uint16_t size = stream.ReadU16();
    // Stopping here leaves this group and the later ones empty, though the outer vector already
    // has its full length.
    if (!stream.CheckCount(size, 2)) return;
    group.resize(size);
    stream.Read(group.data(), std::uint64_t{size} * 2);
  }
}

void NiTriStripsData::ReadFromStream(NiStream& stream) {
  NiTriBasedGeomData::ReadFromStream(stream);
  triangleCount = stream.ReadU16();
}

}  // namespace zov::ni
