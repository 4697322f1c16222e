/*
 * Fills the key data objects from a stream, taking the base class part first and then the fields
 * in file order. Most key groups are left to the stream's own readers. Where an array is sized
 * here, CheckCount must accept the count before the resize, and a refusal ends the read.
 */
#include "scene/NiAnimationData.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiFloatData::NiFloatData() = default;
NiFloatData::~NiFloatData() = default;
NiPosData::NiPosData() = default;
NiPosData::~NiPosData() = default;
NiVisData::NiVisData() = default;
NiVisData::~NiVisData() = default;
NiUVData::NiUVData() = default;
NiUVData::~NiUVData() = default;
NiKeyframeData::NiKeyframeData() = default;
NiKeyframeData::~NiKeyframeData() = default;
NiMorphData::NiMorphData() = default;
NiMorphData::~NiMorphData() = default;

void NiFloatData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  stream.ReadFloatKeyGroup(keys);
}

void NiPosData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  stream.ReadPosKeyGroup(keys);
}

void NiVisData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::uint32_t count = stream.ReadU32();
  keys.clear();
  // A stored key takes 5 bytes, a float and a flag byte. NiVisKey is padded to more in memory, so
  // the keys are read field by field.
  if (!stream.CheckCount(count, 5)) return;
  keys.resize(count);
  for (NiVisKey& key : keys) {
    key.time = stream.ReadFloat();
    key.visible = stream.ReadU8() != 0;
  }
}

void NiUVData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  for (NiFloatKeyGroup& group : groups) stream.ReadFloatKeyGroup(group);
}

void NiKeyframeData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::uint32_t rotationCount = stream.ReadU32();
  rotations.type = 0;
  rotations.keys.clear();
  rotations.eulerKeys.clear();
  // The key type is in the file only when there are keys; reading it for a zero count would
  // swallow the start of the position group.
  if (rotationCount != 0) stream.ReadRotKeys(stream.ReadU32(), rotationCount, rotations);
  stream.ReadPosKeyGroup(positions);
  stream.ReadFloatKeyGroup(scales);
}

void NiMorphData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::uint32_t count = stream.ReadU32();
  vertexCount = stream.ReadU32();
  relativeTargets = stream.ReadU8() == 1;
  morphs.clear();
  // A target is at least its key count, key type and vectors.
  const std::uint64_t targetBytes = 8 + std::uint64_t{vertexCount} * sizeof(NiPoint3);
  // With 100 vertices a target needs at least 8 + 100 * 12 = 1208 bytes. The product is 64-bit so
  // that a large vertexCount cannot wrap it.
  if (!stream.CheckCount(count, targetBytes)) return;
  morphs.resize(count);
  for (Morph& morph : morphs) {
    const std::uint32_t keyCount = stream.ReadU32();
    const std::uint32_t keyType = stream.ReadU32();
    morph.keys = NiFloatKeyGroup{};
    // Unlike the rotation type above, this key type is read even when the count is zero.
    if (keyCount != 0) stream.ReadFloatKeys(keyType, keyCount, morph.keys);
    // Checked again for each target, because the keys just read have used bytes beyond the minimum
    // counted above.
    if (!stream.CheckCount(vertexCount, sizeof(NiPoint3))) return;
    morph.vectors.resize(vertexCount);
    stream.Read(morph.vectors.data(), std::uint64_t{vertexCount} * sizeof(NiPoint3));
    if (stream.HasErrorOrPastEnd()) return;
  }
}

}  // namespace zov::ni
