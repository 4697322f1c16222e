#include "scene/NiUVController.h"

#include "scene/NiAnimationData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiUVController::NiUVController() = default;
NiUVController::~NiUVController() = default;

void NiUVController::ReadFromStream(NiStream& stream) {
  NiTimeController::ReadFromStream(stream);
  textureSet = stream.ReadU16();
  dataLinkId = stream.ReadU32();
}

void NiUVController::ResolveLinks(NiStream& stream) {
  NiTimeController::ResolveLinks(stream);
  data = stream.ResolveLinkAs<NiUVData>(dataLinkId);
}

void NiUVController::VisitLinks(NiLinkVisitor& visitor) {
  NiTimeController::VisitLinks(visitor);
  visitor.Visit(data);
}

}  // namespace zov::ni
