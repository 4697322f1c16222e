#pragma once
#include <cstdint>

#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiSwitchNode;
}
namespace zov::input {
class Pad;
}

namespace zov::game::app {

class FrontendSceneContext;

// The front end's main menu (new game, options, continue, extras). The first choice waits
// for the memory-card flows of the process (options load, extras load, and before a new
// game the boot check); a new game starts "Level1-1" five ticks after its select sound.
class FrontendMainMenu {
 public:
  static constexpr int kItems = 4;
  enum Item { kNewGame = 0, kOptions = 1, kContinue = 2, kExtras = 3 };
  static constexpr int kRepeatDelay = 10;
  static constexpr int kNewGameTicks = 5;

  // Finds the four items in the front end's scene and loads the three sounds; without a
  // front end it has neither.
  explicit FrontendMainMenu(FrontendSceneContext* frontend = nullptr);
  ~FrontendMainMenu();
  FrontendMainMenu(const FrontendMainMenu&) = delete;
  FrontendMainMenu& operator=(const FrontendMainMenu&) = delete;

  // Takes the focus back and highlights the selected item; the panels call it on leaving.
  void Activate();
  // False on the tick a new game leaves the front end.
  bool Update();
  void Select(int item);
  void Highlight(bool on);

  bool active = false;
  int selection = kNewGame;
  int repeatDelay = 0;
  FrontendSceneContext* frontend;
  ni::NiPointer<ni::NiSwitchNode> items[kItems];
  input::Pad* acceptingPad = nullptr;
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle goToSound = 0;
  int newGameCountdown = 0;  // ticks; 0: none
  int pendingSelection = -1;

 private:
  void Move(int step);
  void FinishFlow();
  void BootCheckOrSelect();
};

}  // namespace zov::game::app
