#pragma once
#include <bit>
#include <cstdint>

namespace zov::game::app {

// A per-level record of the options; its fields are read by the screens that show them.
struct LevelRecord {
  char name[12];  // NUL-terminated
  std::int32_t value;
  std::int32_t target;
  std::int32_t count;
};
static_assert(sizeof(LevelRecord) == 24);

inline constexpr int kLevelRecordCount = 21;

// The options as stored in Options.dat: 532 bytes, little-endian, laid out as in memory.
struct OptionsBlock {
  float speechVolume;
  float musicVolume;
  float effectsVolume;
  float screenOffsetX;
  float screenOffsetY;
  std::uint8_t flags[4];  // flag0, subtitles, vibration, flag3
  LevelRecord levelRecords[kLevelRecordCount];
  std::uint32_t zero;
};
static_assert(sizeof(OptionsBlock) == 532);
static_assert(std::endian::native == std::endian::little, "the record is stored as laid out in memory");

// The default level records: value 0, the target and count of each level.
void InitLevelRecords(LevelRecord (&records)[kLevelRecordCount]);

}  // namespace zov::game::app
