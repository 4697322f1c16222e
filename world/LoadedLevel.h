#pragma once
#include <memory>

namespace zov::ni {
class NiStream;
}
namespace zov::stream {
class Request;
}

namespace zov::game {

class LevelData;
class Session;

// The level that the in-game context holds.
class LoadedLevel {
 public:
  virtual ~LoadedLevel() = default;
  virtual LevelData* GetLevelData() = 0;
  virtual Session* GetSession() = 0;  // null before the session starts
  // A load the App's queue finished for the level; the level takes the stream.
  virtual void OnRequestDone(stream::Request& request, std::unique_ptr<ni::NiStream> loaded) = 0;
};

}  // namespace zov::game
