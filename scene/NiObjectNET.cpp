#include "scene/NiObjectNET.h"

#include "scene/NiExtraData.h"
#include "scene/NiTimeController.h"

namespace zov::ni {

NiObjectNET::NiObjectNET() = default;

// Members go in reverse order: the controller chain, then the extra-data chain, then
// the name.
NiObjectNET::~NiObjectNET() = default;

}  // namespace zov::ni
