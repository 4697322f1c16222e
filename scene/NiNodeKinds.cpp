// Constructors and destructors of the node kinds without operations of their own.
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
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

}  // namespace zov::ni
