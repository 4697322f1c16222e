#include "scene/NiSequence.h"

#include "scene/NiExtraData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiSequence::NiSequence() = default;
NiSequence::~NiSequence() = default;

void NiSequence::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  stream.ReadString(name);
  referenceIndex = stream.ReadU32();
  textKeysLinkId = stream.ReadU32();
  const std::uint32_t count = stream.ReadU32();
  entries.clear();
  if (!stream.CheckCount(count, 8)) return;
  entries.resize(count);
  for (Entry& entry : entries) {
    stream.ReadString(entry.targetName);
    entry.controllerLinkId = stream.ReadU32();
  }
}

void NiSequence::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  textKeys = stream.ResolveLinkAs<NiTextKeyExtraData>(textKeysLinkId);
  for (Entry& entry : entries) entry.controller = stream.ResolveLinkID(entry.controllerLinkId);
}

void NiSequence::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(textKeys);
  for (Entry& entry : entries) visitor.Visit(entry.controller);
}

}  // namespace zov::ni
