#include "scene/NiSkinInstance.h"

#include "scene/NiAVObject.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiSkinData.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiSkinInstance::NiSkinInstance() = default;
NiSkinInstance::~NiSkinInstance() = default;

void NiSkinInstance::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  skinDataLinkId = stream.ReadU32();
  skeletonRootLinkId = stream.ReadU32();
  stream.ReadU32Array(boneLinkIds);
}

void NiSkinInstance::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  skinData = stream.ResolveLinkAs<NiSkinData>(skinDataLinkId);
  skeletonRoot = stream.ResolveLinkAs<NiAVObject>(skeletonRootLinkId);
  bones.clear();
  bones.reserve(boneLinkIds.size());
  for (std::uint32_t id : boneLinkIds) bones.push_back(stream.ResolveLinkAs<NiAVObject>(id));
}

void NiSkinInstance::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(skinData);
  visitor.VisitPlain(skeletonRoot);
  visitor.VisitAllPlain(bones);
}

}  // namespace zov::ni
