#pragma once
#include "shell/AppServices.h"
#include "shell/CheatInput.h"
#include "shell/LevelProgress.h"
#include "shell/OptionsBlock.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "scene/StreamService.h"
#include "script/natives/LineOfSightMemo.h"
#include "world/DialoguePresenter.h"
#include "world/Intermission.h"
#include "world/ProgressTextSlot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zov::platform {
class XbeImage;
}
namespace zov::game {
class Camera;
class LevelData;
class LoadedLevel;
}  // namespace zov::game

namespace zov::game::app {

class AppFlow;
class BreakdownScreen;
class Context;
class ErrorOverlayBase;
class ExtrasCatalogue;
class FrontendContext;
class IngameContext;
class MemcardManagerBase;
class MoviePlayer;
class PauseMenu;
class TextDatabase;

// Calls the context's Enter.
bool EnterContext(Context* context);

// The application object: owns the contexts, the pads, the text database, the load queue,
// the movie player and the overlays, and turns the host's free-running frames into fixed
// game ticks of TickLength seconds.
class App {
 public:
  explicit App(AppServices services);
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Creates the pads, the text database, the overlays and the contexts through `flow`, and
  // enters the first context. With a start level, the game starts in that level.
  bool Init(const char* startLevel);
  // One rendered frame; false ends the program.
  bool Frame();
  bool Step();
  // Each step: the next queued voice file of the in-game events, with the running level's
  // data and session phase (none and 0 without a level).
  void PumpEventFiles(LevelData* levelData, int sessionPhase);
  // The game sound's 3D listener at the level's camera; each tick, and when a screen
  // starts its music.
  void UpdateSoundListener(LevelData* levelData);

  Context* FindContext(const char* name) const;  // ignoring ASCII case
  // The switch happens when the current context's Update returns false.
  bool RequestContext(const char* name);
  void SetPendingLevel(const char* name);  // the first 8 characters
  // Plays "<name>-NTSC" or "<name>-PAL"; null stops a movie and resumes game sound.
  bool PlayMovie(const char* name);
  // Deletes a finished player and resumes game sound.
  bool IsMoviePlaying();
  void ClearScreen();
  void FormatLanguagePath(std::string& out, const char* pattern) const;
  LevelData* GetCurrentLevelData() const;
  LoadedLevel* GetCurrentLoadedLevel() const;
  // The running level's camera; null when no level runs.
  Camera* GetCurrentCamera() const;
  void FinishLevel(LevelData* levelData, const char* nextLevel, int result);
  static int GetLevelProgress(const LevelProgress& progress, const char* level);
  static bool IsLevelAvailable(const LevelProgress& progress, const char* condition);

  void ApplyCheat(int n);

  bool ResetOptions();
  // A value out of range (NaN included) resets every option and gives false.
  bool ApplyOptions(const OptionsBlock& block);
  // With null, only the size.
  unsigned SaveOptions(std::vector<std::uint8_t>* out) const;
  void SetSpeechVolume(float value);
  void SetMusicVolume(float value);
  void SetEffectsVolume(float value);
  void SetVibration(bool value);
  void SetFlag3(bool value);
  void SetScreenOffset(float x, float y);
  // Snaps to the limit one step early: the test looks one step ahead.
  void MoveScreenOffsetX(float step);
  void MoveScreenOffsetY(float step);

  std::int64_t elapsed = 0;  // counter ticks since start, written by main before each frame
  int frameIndex = -1;
  std::unique_ptr<MoviePlayer> moviePlayer;
  AppServices services;
  input::PadSet padSet;
  std::unique_ptr<input::Pad> pads[4];
  Intermission intermission;
  std::shared_ptr<DialoguePresenter> dialogueDisplay;
  CheatInput cheatInput;
  stream::Service streamService;  // the load queue; current during Step
  std::unique_ptr<TextDatabase> textDatabase;
  std::unique_ptr<ErrorOverlayBase> errorOverlay;
  std::unique_ptr<MemcardManagerBase> memcardManager;
  std::unique_ptr<PauseMenu> pauseMenu;
  std::unique_ptr<BreakdownScreen> breakdownScreen;
  std::unique_ptr<ExtrasCatalogue> extras;
  LevelProgress levelProgress;

  LevelRecord levelRecords[kLevelRecordCount] = {};
  float speechVolume = 0.75f;
  float musicVolume = 0.75f;
  float effectsVolume = 0.75f;
  float screenOffsetX = 0.0f;
  float screenOffsetY = 0.0f;
  bool flag0 = false;
  bool subtitles = false;
  bool vibration = true;
  bool flag3 = false;
  bool optionsDirty = false;

  bool useSaveStorage = true;
  ProgressTextSlot progressText;  // outlives levels; the level-warp cheats write its pending text
  script::LineOfSightMemo lineOfSight;  // the script natives' last line-of-sight answer, across levels
  int lives = 5;                               // carried between levels
  bool isNtsc = true;
  float frameDelta = 0.0f;  // seconds between the last two Draws
  int ticksThisFrame = 0;   // main advances offline audio by it
  Context* introContext = nullptr;
  Context* languageSelectContext = nullptr;
  FrontendContext* frontendContext = nullptr;
  Context* attractContext = nullptr;
  IngameContext* ingameContext = nullptr;
  Context* deathContext = nullptr;
  sound::GameSound* sound = nullptr;
  std::vector<std::unique_ptr<Context>> contexts;  // in creation order
  Context* current = nullptr;
  Context* pending = nullptr;
  char pendingLevel[9] = {};
  std::uint64_t ticksPerSecond = 1000000;
  float secondsPerTick = 1.0f / 1000000.0f;
  std::int64_t lastStepTime = 0;
  std::int64_t fpsWindowStart = 0;
  int fpsFrames = 0;
  float fps = 0.0f;
  bool drawClockStarted = false;
  std::int64_t lastDrawTime = 0;

  // Makes the game-flow objects; set before Init. Without one, Init creates no context.
  AppFlow* flow = nullptr;
  // The executable the cheat tables are read from.
  const platform::XbeImage* xbe;

 private:
  bool RunContextUpdate();
  // Gives the sound back after a movie, unless the pause menu holds it.
  void ResumeSoundAfterMovie();
  void DeliverLoad(stream::Request& request, std::unique_ptr<ni::NiStream>& loaded);
  void ApplyLevelWarp(int n);
};

}  // namespace zov::game::app
