/*
 * Ends each chain of load calls: reading registers the object with its stream, the other steps do
 * nothing.
 */
#include "scene/NiObject.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiObject::~NiObject() = default;

void NiObject::ReadFromStream(NiStream& stream) { stream.AddObject(this); }

void NiObject::ResolveLinks(NiStream&) {}

void NiObject::FinishLoad(NiStream&) {}

void NiObject::VisitLinks(NiLinkVisitor&) {}

}  // namespace zov::ni
