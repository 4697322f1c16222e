#pragma once
#include <memory>
#include <string>
#include <vector>

#include "world/Intermission.h"
#include "world/LevelAnimations.h"
#include "world/LevelLoadOptions.h"
#include "world/LevelServices.h"

namespace zov::input {
class Pad;
class PadSet;
}  // namespace zov::input
namespace zov::ni {
class NiStream;
}
namespace zov::stream {
class Request;
class Service;
}  // namespace zov::stream
namespace zov::game::app {
class TextDatabase;
}

namespace zov::game {

class DefLibrary;
class LevelData;
class Session;

// A running level as the in-game context holds it: the world, its Defs and animation sets,
// the completed load options and the Session that drives it. Built empty; game::LoadLevel
// fills it. The members are destroyed in the order the destructor names.
class LoadedLevel {
 public:
  LoadedLevel();
  ~LoadedLevel();
  LoadedLevel(const LoadedLevel&) = delete;
  LoadedLevel& operator=(const LoadedLevel&) = delete;

  LevelData* GetLevelData() { return level.get(); }
  Session* GetSession() { return session.get(); }  // null before the level is loaded
  // A finished request of the level's queue (or the App's, for the running level): stage
  // files go to their stage, streams nobody keeps stay until the level goes.
  void OnRequestDone(stream::Request& request, std::unique_ptr<ni::NiStream> stream);

  std::vector<std::unique_ptr<ni::NiStream>> unclaimedStreams;
  std::unique_ptr<stream::Service> ownService;  // without a host
  LevelServices services;
  std::unique_ptr<DefLibrary> defs;
  LevelAnimations animations;
  std::unique_ptr<app::TextDatabase> ownText;
  Intermission intermission;
  std::unique_ptr<LevelData> level;
  std::string error;  // why game::LoadLevel failed
  LevelLoadOptions options;  // completed; the Session reads them
  std::unique_ptr<input::PadSet> ownPadSet;
  std::unique_ptr<input::Pad> ownPads[4];
  std::unique_ptr<Session> session;
};

}  // namespace zov::game
