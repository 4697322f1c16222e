// The course's camera modes set by the level script, and the level's end.
#include "tests/shell/CourseCheckPoints.h"

namespace zov::testing {

void AddScriptedCheckPoints(CheckPointTable&) {}

}  // namespace zov::testing
