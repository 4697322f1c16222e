#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zov::game {

class LevelData;

using IngameEventFileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

// Loads the next queued voice file of the in-game events through the reader; does nothing
// while the session is loading. Installed by the event code; the App skips the call while
// it is unset.
using IngameEventFilePump = void (*)(LevelData* levelData, int sessionPhase, const IngameEventFileReader& reader);
extern IngameEventFilePump PumpIngameEventFiles;

}  // namespace zov::game
