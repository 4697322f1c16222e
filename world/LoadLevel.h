#pragma once
#include <string>

#include "world/LevelLoadOptions.h"

namespace zov::game {

class LoadedLevel;

// Loads the level `name` (or a saved-progress text starting "Level=") into `level`, which
// the caller has constructed and keeps while the level runs. Empty options get defaults:
// sound loaders forward to `sound`, `random` to the shared generator, a text database in
// English, `fileExists` reading through readFile, pad 0 all released. With a host it
// returns true once the first load is queued; without one it pumps its own queue until
// the level has loaded (and, with loadAllStages, every stage of the forward chain). False
// with level.error set: a game-flow level without a host, or a file missing after the
// effects step ("<name>: missing <path>").
bool LoadLevel(const std::string& name, LevelLoadOptions options, LoadedLevel& level);

}  // namespace zov::game
