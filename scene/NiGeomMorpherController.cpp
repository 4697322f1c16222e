/*
 * Reads the id of the morph data along with the base controller's fields and turns it into a
 * pointer in the later link pass.
 */
#include "scene/NiGeomMorpherController.h"

#include "scene/NiAnimationData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiGeomMorpherController::NiGeomMorpherController() = default;
NiGeomMorpherController::~NiGeomMorpherController() = default;

void NiGeomMorpherController::ReadFromStream(NiStream& stream) {
  NiTimeController::ReadFromStream(stream);
  dataLinkId = stream.ReadU32();
  // Earlier files lack this byte; reading it there would shift every later field, so the member
  // keeps its value.
  if (stream.GetVersion() >= 0x04000002) alwaysUpdate = stream.ReadU8() != 0;
}

void NiGeomMorpherController::ResolveLinks(NiStream& stream) {
  NiTimeController::ResolveLinks(stream);
  data = stream.ResolveLinkAs<NiMorphData>(dataLinkId);
}

void NiGeomMorpherController::VisitLinks(NiLinkVisitor& visitor) {
  NiTimeController::VisitLinks(visitor);
  visitor.Visit(data);
}

}  // namespace zov::ni
