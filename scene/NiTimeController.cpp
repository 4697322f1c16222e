#include "scene/NiTimeController.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiTimeController::NiTimeController() = default;
NiTimeController::~NiTimeController() = default;

void NiTimeController::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  nextLinkId = stream.ReadU32();
  flags = stream.ReadU16();
  frequency = stream.ReadFloat();
  phase = stream.ReadFloat();
  beginTime = stream.ReadFloat();
  endTime = stream.ReadFloat();
  targetLinkId = stream.ReadU32();
}

void NiTimeController::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  next = stream.ResolveLinkAs<NiTimeController>(nextLinkId);
  target = stream.ResolveLinkAs<NiObjectNET>(targetLinkId);
}

void NiTimeController::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(next);
  visitor.VisitPlain(target);
}

}  // namespace zov::ni
