#pragma once

#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiSwitchNode;
}

namespace zov::game::app {

class FrontendSceneContext;

// The front end's small extras list (movies, music, gallery): the camera flies to it, and
// its items open the thumbnail grid or the music list. The idle time toward the attract
// movie stands still while it is open.
class FrontendExtrasList {
 public:
  static constexpr int kItems = 3;
  enum Item { kMovies = 0, kMusic = 1, kGallery = 2 };
  static constexpr int kRepeatDelay = 10;

  explicit FrontendExtrasList(FrontendSceneContext* frontend);
  ~FrontendExtrasList();
  FrontendExtrasList(const FrontendExtrasList&) = delete;
  FrontendExtrasList& operator=(const FrontendExtrasList&) = delete;

  bool Update(float seconds);
  // The first call starts the flight there; later calls end it once the camera stopped.
  void Open();
  // The same for the flight back to the main menu.
  void Close();
  void Highlight(int item, bool on);

  bool active = false;
  bool opening = false;
  bool closing = false;
  int selection = kMovies;
  int repeatDelay = 0;
  FrontendSceneContext* frontend;
  sound::GameSound::SampleHandle goToSound = 0;
  sound::GameSound::SampleHandle startGameSound = 0;
  sound::GameSound::SampleHandle goBackSound = 0;
  sound::GameSound::SampleHandle scrollSound = 0;
  ni::NiPointer<ni::NiSwitchNode> items[kItems];
  float clock = 0.0f;
};

}  // namespace zov::game::app
