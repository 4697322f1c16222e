#pragma once

namespace zov::game {

class LevelData;
class Session;

// The level that the in-game context holds. Load results the App's load queue delivers for
// the level also go here once the queue exists on this side.
class LoadedLevel {
 public:
  virtual ~LoadedLevel() = default;
  virtual LevelData* GetLevelData() = 0;
  virtual Session* GetSession() = 0;  // null before the session starts
};

}  // namespace zov::game
