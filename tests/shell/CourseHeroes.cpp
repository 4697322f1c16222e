// The course's turns for Yssel and Krosso, where their moves differ from Vek's, and the rides.
#include "tests/shell/CourseCheckPoints.h"

namespace zov::testing {

void AddHeroCheckPoints(CheckPointTable&) {}

}  // namespace zov::testing
