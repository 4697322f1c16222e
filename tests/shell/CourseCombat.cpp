// The course's pickups, weapons, enemy, death, respawn and quick save.
#include "tests/shell/CourseCheckPoints.h"

namespace zov::testing {

void AddCombatCheckPoints(CheckPointTable&) {}

}  // namespace zov::testing
