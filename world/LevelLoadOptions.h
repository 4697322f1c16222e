#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/LevelServices.h"
#include "world/ProgressTextSlot.h"

namespace zov::input {
class PadSet;
}  // namespace zov::input
namespace zov::ni {
class NiRenderer;
class NiStream;
class NiVKTFileObject;
}  // namespace zov::ni
namespace zov::script {
struct LineOfSightMemo;
}  // namespace zov::script
namespace zov::sound {
class GameSound;
}
namespace zov::stream {
class Service;
}
namespace zov::game::app {
class TextDatabase;
}

namespace zov::game {

class DialoguePresenter;
struct Intermission;

// Reads a whole game file by path; false when it cannot.
using GameFileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

// The App's services for a level: its pad set, intermission record, stream queue, dialogue
// display and the script natives' line-of-sight memo. The in-game context keeps one.
struct LevelHost {
  input::PadSet* pads = nullptr;
  Intermission* intermission = nullptr;
  stream::Service* service = nullptr;
  std::shared_ptr<DialoguePresenter> dialogue;  // when set, replaces the level's own
  ProgressTextSlot* progressText = nullptr;   // when set, the level's ProgressText
  script::LineOfSightMemo* lineOfSight = nullptr;  // when set, kept by the natives of every level

};

// What a level is loaded with. Every function may be left empty: game::LoadLevel puts a
// default in its place (see LoadLevel.h); readFile is the one member a load needs.
struct LevelLoadOptions {
  GameFileReader readFile;
  LevelServices services;
  SoundLoader loadLevelSound;  // the level's own scans: sound cache, level node, dialogue scene
  FileObjectSoundLoader loadSoundFromFileObject;
  app::TextDatabase* textDatabase = nullptr;
  std::function<bool(const std::string&)> fileExists;
  std::function<double(unsigned)> soundLength;  // seconds
  bool loadAllStages = false;  // without a host: load every stage's forward chain too
  bool gameFlow = false;       // inside the full game flow: a sound-event table, and a host
  std::uint32_t maxPumpSteps = 100000;  // bound of each self-pumping loop
  std::vector<std::string>* traceLog = nullptr;  // trace of the level's own stream queue
  std::function<void(ni::NiStream&)> readSoundLookup;
  // Without a host, the level's own intermission plays its cutscene movies through these;
  // with one, the App's intermission plays them.
  std::function<bool(const char*)> playMovie;  // null name: stop
  std::function<bool()> isMoviePlaying;
  ni::NiRenderer* renderer = nullptr;
  std::function<void()> onLoadEffects;  // before the effects scene is read
  std::function<bool()> isPaused;
  LevelHost* host = nullptr;
  sound::GameSound* sound = nullptr;
};

}  // namespace zov::game
