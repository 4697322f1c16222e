/*
 * Fills the per-level option records with their built-in defaults, copying row i of a constant
 * table into record i.
 */
#include "shell/OptionsBlock.h"

#include <cstdio>

namespace zov::game::app {

namespace {

// A table with fewer rows than kLevelRecordCount would still compile and leave null names at its
// end, so the two must change together.
struct DefaultLevelRecord {
  const char* name;
  std::int32_t target;
  std::int32_t count;
};
// Two rows carry the name "level3-2"; that is how the game's table has it.
constexpr DefaultLevelRecord kDefaultLevelRecords[kLevelRecordCount] = {
    {"level1-1", 2000, 1},  {"level1-2", 5000, 5},  {"level1-3", 6000, 3},  {"level1-4", 8000, 4},
    {"level1-5", 900, 4},   {"level1-6", 8000, 12}, {"level2-1", 2240, 3},  {"level2-2", 2140, 6},
    {"level2-3", 2720, 3},  {"level2-4", 2120, 13}, {"level2-5", 6030, 11}, {"level3-1", 6600, 5},
    {"level3-2", 2000, 11}, {"level3-2", 2000, 12}, {"level3-3", 2000, 13}, {"level3-4", 2053, 17},
    {"level3-5", 2003, 10}, {"level3-6", 5123, 53}, {"level4-1", 1001, 7},  {"level5-1", 1500, 5},
    {"level5-2", 5303, 19},
};

}  // namespace

void InitLevelRecords(LevelRecord (&records)[kLevelRecordCount]) {
  for (int i = 0; i < kLevelRecordCount; ++i) {
    LevelRecord& record = records[i];
    // Clearing first sets value to 0 and zeroes the name bytes that snprintf does not write. The
    // names take 9 of the 12 bytes with their NUL; a longer one would be cut to 11 characters.
    record = LevelRecord{};
    std::snprintf(record.name, sizeof record.name, "%s", kDefaultLevelRecords[i].name);
    record.target = kDefaultLevelRecords[i].target;
    record.count = kDefaultLevelRecords[i].count;
  }
}

}  // namespace zov::game::app
