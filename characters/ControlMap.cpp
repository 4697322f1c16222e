/*
 * Turns raw pad state into a short history of presses. Each update compares the inputs held now
 * with the flags saved last time, so holding a button records it once. Both lookups go through the
 * current mapping, which the constructor fills from the first preset.
 */
#include "characters/ControlMap.h"

#include <algorithm>
#include <iterator>

#include "shell/Pad.h"

namespace zov::game {

ControlMap::ControlMap() {
  for (auto& preset : presets) std::copy(std::begin(kDefault), std::end(kDefault), preset);
  // The last three presets leave Back off the history.
  for (int p = 6; p < kPresets; ++p) presets[p][29] = 0;
  std::copy(std::begin(presets[0]), std::end(presets[0]), current);
}

bool ControlMap::IsHeld(const input::Pad* pad, int entry) const {
  const std::uint8_t id = current[entry];
  return pad != nullptr && id <= 15 && pad->IsHeld(id);
}

float ControlMap::AnalogValue(const input::Pad* pad, int entry) const {
  const std::uint8_t id = current[entry];
  return pad != nullptr && id <= 15 ? pad->AnalogValue(id) : 0.0f;
}

void ControlMap::Push(std::uint8_t entry) {
  std::copy_backward(pressHistory, pressHistory + kHistory - 1, pressHistory + kHistory);
  pressHistory[0] = entry;
}

void ControlMap::UpdateHistory(const input::Pad* pad, float tick) {
  for (int entry = 9; entry < kEntries; ++entry) {
    const bool now = IsHeld(pad, entry);
    if (now && held[entry] == 0) {
      Push(static_cast<std::uint8_t>(entry));
      pressTime = clock;
    }
    held[entry] = now ? 1 : 0;
  }
  // A 0 marks a pause and restarts the wait, so ten of them, a little over 2.5 s, clear the whole
  // history.
  if (clock > pressTime + 0.25f) {
    Push(0);
    pressTime = clock;
  }
  clock += tick;
}

}  // namespace zov::game
