#include "scene/NiPortal.h"

namespace zov::ni {

NiPortal::NiPortal() = default;
NiPortal::~NiPortal() = default;

}  // namespace zov::ni
