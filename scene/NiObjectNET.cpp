#include "scene/NiObjectNET.h"

#include "scene/NiExtraData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"
#include "scene/NiTimeController.h"

namespace zov::ni {

NiObjectNET::NiObjectNET() = default;

// Members go in reverse order: the controller chain, then the extra-data chain, then
// the name.
NiObjectNET::~NiObjectNET() = default;

void NiObjectNET::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  stream.ReadString(name);
  extraDataLinkId = stream.ReadU32();
  controllerLinkId = stream.ReadU32();
}

void NiObjectNET::ResolveLinks(NiStream& stream) {
  NiObject::ResolveLinks(stream);
  if (NiExtraData* extra = stream.ResolveLinkAs<NiExtraData>(extraDataLinkId)) {
    if (!extraData) {
      extraData = extra;
    } else {
      // The chain already holds the velocity block, or, for a texture shared with an
      // earlier file, that file's extra data. The walk is bounded, so a chain that a
      // damaged file linked into a loop cannot hang the load.
      NiExtraData* last = extraData.Get();
      std::uint32_t length = 1;
      while (last != extra && last->next && length <= NiStream::kMaxLinkDepth) {
        last = last->next.Get();
        ++length;
      }
      if (last == extra) {
        stream.SetError(NiStream::kErrorBadData, "scene links form a cycle");
      } else if (length > NiStream::kMaxLinkDepth) {
        stream.SetError(NiStream::kErrorBadData, "scene nested too deep");
      } else {
        last->next = extra;
      }
    }
  }
  controllers = stream.ResolveLinkAs<NiTimeController>(controllerLinkId);
}

void NiObjectNET::VisitLinks(NiLinkVisitor& visitor) {
  NiObject::VisitLinks(visitor);
  visitor.Visit(extraData);
  visitor.Visit(controllers);
}

}  // namespace zov::ni
