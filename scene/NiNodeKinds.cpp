// Constructors and destructors of the node kinds without operations of their own.
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"

namespace zov::ni {

NiBillboardNode::NiBillboardNode() = default;
NiBillboardNode::~NiBillboardNode() = default;
NiSwitchNode::NiSwitchNode() = default;
// Members go before the node part: the per-child revisions, and for NiLODNode the
// ranges first.
NiSwitchNode::~NiSwitchNode() = default;
NiFltAnimationNode::NiFltAnimationNode() = default;
NiFltAnimationNode::~NiFltAnimationNode() = default;
NiLODNode::NiLODNode() = default;
NiLODNode::~NiLODNode() = default;
NiBSPNode::NiBSPNode() = default;
NiBSPNode::~NiBSPNode() = default;
NiWall::NiWall() = default;
NiWall::~NiWall() = default;

void NiBillboardNode::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  // Older files kept the facing mode one bit lower.
  if (stream.GetVersion() < 0x04020003) {
    flags = static_cast<std::uint16_t>(((flags & 0xF000) << 1) | (flags & 0x0FFF));
  }
}

void NiSwitchNode::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  childIndex = stream.ReadI32();
}

void NiFltAnimationNode::ReadFromStream(NiStream& stream) {
  NiSwitchNode::ReadFromStream(stream);
  period = stream.ReadFloat();
}

void NiLODNode::ReadFromStream(NiStream& stream) {
  NiSwitchNode::ReadFromStream(stream);
  stream.ReadPoint3(lodCenter);
  const std::uint32_t count = stream.ReadU32();
  ranges.clear();
  if (!stream.CheckCount(count, 8)) return;
  ranges.resize(count);
  for (Range& range : ranges) {
    range.nearDistance = stream.ReadFloat();
    range.farDistance = stream.ReadFloat();
  }
}

void NiBSPNode::ReadFromStream(NiStream& stream) {
  NiNode::ReadFromStream(stream);
  stream.ReadPoint3(modelPlane.normal);
  modelPlane.constant = stream.ReadFloat();
}

}  // namespace zov::ni
