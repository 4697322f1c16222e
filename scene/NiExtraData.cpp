/*
 * Loads extra-data records in two passes: ReadFromStream takes the fields in file order and keeps
 * the link as an id, and ResolveLinks later turns that id into a pointer. Subclasses read the base
 * fields first and their own payload after them.
 */
#include "scene/NiExtraData.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiExtraData::NiExtraData() = default;
NiExtraData::~NiExtraData() = default;
NiStringExtraData::NiStringExtraData() = default;
NiStringExtraData::~NiStringExtraData() = default;
NiTextKeyExtraData::NiTextKeyExtraData() = default;
NiTextKeyExtraData::~NiTextKeyExtraData() = default;

void NiExtraData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  nextLinkId = stream.ReadU32();
  byteCount = stream.ReadU32();
  // Clearing first leaves no bytes of an earlier read when the block below is skipped; byteCount
  // keeps the stored size either way.
  bytes.clear();
  // The subclasses store the size but not the bytes.
  if (GetClassName() == "NiExtraData" && byteCount != 0 && stream.CheckCount(byteCount, 1)) {
    bytes.resize(byteCount);
    stream.Read(bytes.data(), byteCount);
  }
}

void NiExtraData::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  next = stream.ResolveLinkAs<NiExtraData>(nextLinkId);
}

void NiExtraData::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(next);
}

void NiStringExtraData::ReadFromStream(NiStream& stream) {
  NiExtraData::ReadFromStream(stream);
  stream.ReadString(text);
}

void NiTextKeyExtraData::ReadFromStream(NiStream& stream) {
  NiExtraData::ReadFromStream(stream);
  const std::uint32_t count = stream.ReadU32();
  keys.clear();
  // Checked before the resize, so a rejected count allocates nothing and leaves the keys empty.
  if (!stream.CheckCount(count, 8)) return;
  keys.resize(count);
  for (TextKey& key : keys) {
    key.time = stream.ReadFloat();
    stream.ReadString(key.text);
  }
}

}  // namespace zov::ni
