#include "scene/NiPortal.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiPortal::NiPortal() = default;
NiPortal::~NiPortal() = default;

void NiPortal::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  planeReserve = stream.ReadU16();
  const std::uint16_t count = stream.ReadU16();
  modelVertices.clear();
  if (stream.CheckCount(count, sizeof(NiPoint3))) {
    modelVertices.resize(count);
    stream.Read(modelVertices.data(), std::uint64_t{count} * sizeof(NiPoint3));
  }
  adjoinerLinkId = stream.ReadU32();
  worldVertices.resize(modelVertices.size());
  modelBound = NiBoundingSphere::ComputeFromPoints(modelVertices);
}

void NiPortal::ResolveLinks(NiStream& stream) {
  NiAVObject::ResolveLinks(stream);
  adjoiner = stream.ResolveLinkAs<NiAVObject>(adjoinerLinkId);
}

void NiPortal::VisitLinks(NiLinkVisitor& visitor) {
  NiAVObject::VisitLinks(visitor);
  visitor.VisitPlain(adjoiner);
}

}  // namespace zov::ni
