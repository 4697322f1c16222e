#include "scene/NiVKTObjects.h"

namespace zov::ni {

NiVKTNode::NiVKTNode() = default;
NiVKTNode::~NiVKTNode() = default;
NiVKTFileObject::NiVKTFileObject() = default;
NiVKTFileObject::~NiVKTFileObject() = default;
NiVKTObject::NiVKTObject() = default;
NiVKTObject::~NiVKTObject() = default;

}  // namespace zov::ni
