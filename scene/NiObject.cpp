#include "scene/NiObject.h"

namespace zov::ni {

NiObject::~NiObject() = default;

void NiObject::FinishLoad(NiStream&) {}

}  // namespace zov::ni
