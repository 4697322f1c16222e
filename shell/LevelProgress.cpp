/*
 * Turns level names into fixed indices of LevelProgress::slots, which InitLevelProgress empties
 * first. The result must be checked for -1 before it is used as an index.
 */
#include "shell/LevelProgress.h"

#include <cstring>

#include "base/CaseInsensitiveCompare.h"

namespace zov::game::app {

void InitLevelProgress(LevelProgress& progress) {
  for (LevelProgress::Slot& slot : progress.slots) slot = {0, -1};
}

int LevelSlot(const char* name) {
  if (name == nullptr) return -1;
  if (EqualsIgnoreCase(name, "always")) return 23;
  if (std::strlen(name) != 8) return -1;
  for (int i = 0; i < 5; ++i) {
    if ((name[i] | 0x20) != "level"[i]) return -1;
  }
  // Character 7 separates world and stage and is not examined.
  int world = name[5] - '0';
  int stage = name[7] - '0';
  if (stage < 1 || stage > 7) return -1;
  // Each world starts where the one before ends: world 1 takes 0..6, 2 takes 7..12, 3 takes
  // 13..18, 4 takes 19 and 5 takes 20..22. "Level3-2" gives 2 + 12 = 14.
  switch (world) {
    case 1:
      return stage - 1;
    case 2:
      return stage <= 6 ? stage + 6 : -1;
    case 3:
      return stage <= 6 ? stage + 12 : -1;
    case 4:
      return stage == 1 ? 19 : -1;
    case 5:
      return stage <= 3 ? stage + 19 : -1;
    default:
      return -1;
  }
}

}  // namespace zov::game::app
