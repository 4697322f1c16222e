/*
 * Adds the outline data link to a node's loading and link visits.
 */
#include "scene/NiOutline.h"

#include "scene/NiGeometry.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiOutlineData.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiOutline::NiOutline() = default;
NiOutline::~NiOutline() = default;

void NiOutline::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  dataLinkId = stream.ReadU32();
}

void NiOutline::ResolveLinks(NiStream& stream) {
  NiNode::ResolveLinks(stream);
  data = stream.ResolveLinkAs<NiOutlineData>(dataLinkId);
}

// Covers the data and outlined geometry on top of the children; the camera is not counted, so it
// is left out.
void NiOutline::VisitLinks(NiLinkVisitor& visitor) {
  NiNode::VisitLinks(visitor);
  visitor.Visit(data);
  visitor.VisitAll(outlinedGeometry);
}

}  // namespace zov::ni
