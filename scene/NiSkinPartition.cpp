#include "scene/NiSkinPartition.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiSkinPartition::NiSkinPartition() = default;
NiSkinPartition::~NiSkinPartition() = default;

namespace {

template <class T>
bool ReadArray(NiStream& stream, std::vector<T>& values, std::uint64_t count) {
  if (!stream.CheckCount(count, sizeof(T))) return false;
  values.resize(count);
  stream.Read(values.data(), count * sizeof(T));
  return true;
}

}  // namespace

void NiSkinPartition::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::uint32_t count = stream.ReadU32();
  partitions.clear();
  // The smallest partition is its five counts and the has-bone-indices byte.
  if (!stream.CheckCount(count, 11)) return;
  partitions.resize(count);
  for (Partition& part : partitions) {
    part.vertexCount = stream.ReadU16();
    part.triangleCount = stream.ReadU16();
    part.boneCount = stream.ReadU16();
    part.stripCount = stream.ReadU16();
    part.weightsPerVertex = stream.ReadU16();
    const std::uint64_t weightCount = std::uint64_t{part.vertexCount} * part.weightsPerVertex;
    if (!ReadArray(stream, part.bones, part.boneCount) ||
        !ReadArray(stream, part.vertexMap, part.vertexCount) ||
        !ReadArray(stream, part.weights, weightCount)) {
      return;
    }
    std::uint64_t indexCount = std::uint64_t{part.triangleCount} * 3;
    if (part.stripCount != 0) {
      if (!ReadArray(stream, part.stripLengths, part.stripCount)) return;
      indexCount = 0;
      for (std::uint16_t length : part.stripLengths) indexCount += length;
    }
    if (!ReadArray(stream, part.indices, indexCount)) return;
    part.hasBoneIndices = stream.ReadU8();
    if (part.hasBoneIndices && !ReadArray(stream, part.boneIndices, weightCount)) return;
    if (stream.HasErrorOrPastEnd()) return;
  }
}

}  // namespace zov::ni
