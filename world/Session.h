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
class Stage;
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
  // --- The running level ---
  // One fixed tick: the loading phase, the world update, or only the scripts (with no
  // time) while the loading screen or the title fader is up.
  void Tick();
  // The world update of one tick, in its fixed order.
  void Update();
  // One rendered frame of `frameTime` seconds.
  void Draw(float frameTime);
  void UpdateFrameObjects(float frameTime);
  // Keeps the stages around the camera's stage loaded and unloads the others.
  void StreamStages();
  void RequestNeighbourStages(bool level41);
  Stage* RequestStage(const std::string& name, const char* marker);
  // The level has stages, they have all loaded, and no loading screen or fader is up.
  bool IsPlayable() const;
  // Times the player's health fell to 0 in this level; 0 without a player.
  int PlayerDeaths() const;

  // --- Saved progress ---
  // With `out`: the text of a game save, beginning "Level=<levelName>" (the level's own
  // name when null or empty) and ending with a zero byte; answers its length. Without: the
  // player's live state becomes the slot's pending text; answers its length plus one. 0
  // when the level has no player.
  int WriteSaveText(std::string* out, const char* levelName);
  // Applies the slot's pending text to the player and the play clock, once.
  void ApplySaveText();
  // A script ends the level: the host records it and the live state goes to the next one.
  void ChangeLevel(const char* next);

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
