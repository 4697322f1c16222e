#pragma once
#include <cstdint>

namespace zov::game::app {

// Progress per level: slots 0..22 belong to the levels, slot 23 to the name "always".
struct LevelProgress {
  struct Slot {
    std::uint8_t allCollected;
    int best;  // the lowest result recorded; -1 while none is
  };
  static constexpr int kSlotCount = 24;
  Slot slots[kSlotCount];
};

void InitLevelProgress(LevelProgress& progress);
// The progress slot of a level name ("LevelW-S", any case) or of "always"; -1 for other names.
int LevelSlot(const char* name);

}  // namespace zov::game::app
