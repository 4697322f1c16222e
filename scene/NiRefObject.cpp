#include "scene/NiRefObject.h"

namespace zov::ni {

NiRefObject::~NiRefObject() = default;

}  // namespace zov::ni
