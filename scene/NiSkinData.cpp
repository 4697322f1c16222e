#include "scene/NiSkinData.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiSkinPartition.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiSkinData::NiSkinData() = default;
NiSkinData::~NiSkinData() = default;

void NiSkinData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::uint32_t version = stream.GetVersion();
  stream.ReadMatrix3(skinTransform.rotation);
  stream.ReadPoint3(skinTransform.translation);
  skinTransform.scale = stream.ReadFloat();
  const std::uint32_t boneCount = stream.ReadU32();
  if (version >= 0x04000001) partitionLinkId = stream.ReadU32();
  if (version >= 0x0401000E) hasWeights = stream.ReadU8();
  bones.clear();
  // A bone record without weights is 70 bytes.
  if (!stream.CheckCount(boneCount, 70)) return;
  bones.resize(boneCount);
  for (Bone& bone : bones) {
    stream.ReadMatrix3(bone.transform.rotation);
    stream.ReadPoint3(bone.transform.translation);
    bone.transform.scale = stream.ReadFloat();
    stream.ReadPoint3(bone.bound.center);
    bone.bound.radius = stream.ReadFloat();
    bone.weightCount = stream.ReadU16();
    if (hasWeights) {
      if (!stream.CheckCount(bone.weightCount, 6)) return;
      bone.weights.resize(bone.weightCount);
      for (Weight& weight : bone.weights) {
        weight.vertex = stream.ReadU16();
        weight.weight = stream.ReadFloat();
      }
    }
    if (stream.HasErrorOrPastEnd()) return;
  }
  if (version == 0x04010009) stream.ReadU8();
}

void NiSkinData::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  if (stream.GetVersion() > 0x04000000) {
    partition = stream.ResolveLinkAs<NiSkinPartition>(partitionLinkId);
  }
}

void NiSkinData::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(partition);
}

}  // namespace zov::ni
