#pragma once
#include <memory>
#include <string>

#include "scene/StreamClient.h"
#include "world/Fader.h"
#include "world/LoadingScreen.h"

namespace zov::ni {
class NiStream;
}
namespace zov::stream {
class Request;
class Service;
}  // namespace zov::stream

namespace zov::game {

class LoadedLevel;
struct LevelLoadOptions;

// Drives one level: Start prepares what comes from no file and queues one request, which
// walks the load steps (script, sound cache, HUD, effect Defs, level scene, camera path,
// static backdrop, backdrop, sound lookup, defs.nif, dialogue); defs.nif requests the
// stages. UpdateLoading ends the loading phase once everything has arrived.
class Session : public stream::Client {
 public:
  enum Phase { kConstructed = 0, kLoading = 2, kRunning = 4 };
  static constexpr int kLastLoadStep = 10;

  Session(LevelLoadOptions* options, LoadedLevel* loadedLevel, stream::Service* service);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // `text` is a level name, or a saved-progress text whose first line is "Level=<name>".
  void Start(const std::string& text);
  bool OnStreamStep(stream::Request& request) override;
  // One tick of the loading phase.
  void UpdateLoading();

  // "Effects\<level>.nif"; not `full`: the level name cut to its first six characters.
  static std::string EffectsPath(const std::string& level, bool full);
  // The triangle-query selector of the level (-1 for levels without one).
  static int TriangleQuerySelector(const std::string& level);
  bool FileExists(const std::string& path) const;
  bool LoadingScreenUp() const { return loadingScreen != nullptr; }

  int phase = kConstructed;
  int loadStep = -1;  // the step whose file the request carries; 11 after the last
  bool hasLevelEffects = false;
  std::unique_ptr<LoadingScreen> loadingScreen;  // null when not up
  Fader fader;
  float loadingTime = 0.0f;
  float ageSeconds = 0.0f;
  float levelSeconds = 0.0f;
  int ageHours = 0;
  int levelHours = 0;
  int blackFrames = 0;
  LevelLoadOptions* options;
  LoadedLevel* loadedLevel;
  stream::Service* service;
  std::shared_ptr<stream::Request> request;  // kind "Session"

 private:
  void ConsumeStep(ni::NiStream& stream);
  // Prepares step loadStep; true when it named a file.
  bool PrepareStep(stream::Request& request);
  void StartFader();
};

}  // namespace zov::game
