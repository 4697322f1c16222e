#include "scene/NiTimeController.h"

namespace zov::ni {

NiTimeController::NiTimeController() = default;
NiTimeController::~NiTimeController() = default;

}  // namespace zov::ni
