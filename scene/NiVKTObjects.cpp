#include "scene/NiVKTObjects.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiVKTNode::NiVKTNode() = default;
NiVKTNode::~NiVKTNode() = default;
NiVKTFileObject::NiVKTFileObject() = default;
NiVKTFileObject::~NiVKTFileObject() = default;
NiVKTObject::NiVKTObject() = default;
NiVKTObject::~NiVKTObject() = default;

void NiVKTFileObject::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  const std::uint32_t size = stream.ReadU32();
  file.clear();
  if (!stream.CheckCount(size, 1)) return;
  file.resize(size);
  stream.Read(file.data(), size);
}

}  // namespace zov::ni
