#pragma once
#include <cstdint>

#include "audio/GameSound.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiSwitchNode.h"

namespace zov::game::app {

class PauseMenu;
class TextTable;

// The pause menu's item list (resume, options, load, quit), which folds in and out on its
// own clock (half a tick per update).
class PauseMenuList {
 public:
  static constexpr float kUnfolded = 0.2283333f;
  static constexpr float kFoldOutStart = 0.4166667f;
  static constexpr float kFoldOutEnd = 0.625f;
  enum Item { kResume = 0, kOptions = 1, kLoad = 2, kQuit = 3 };
  enum Quit { kNoQuestion = 0, kAsking = 1, kConfirmed = 2 };

  explicit PauseMenuList(PauseMenu* owner = nullptr) : owner(owner) {}
  ~PauseMenuList() = default;
  // Takes the focus back from a panel.
  void Activate();
  // Gives the focus to a panel.
  void Deactivate();
  // Folds the list away, which closes the pause menu.
  void StartFoldOut();
  // Starts the fold-in with the first item selected.
  void Open();
  // One half tick; false when a loaded game was chosen and the menu closes for it.
  bool Update(float seconds);
  void LoadSounds();
  void Highlight(int item, bool on);
  void HighlightNone();
  void UpdateFold(float time);

  PauseMenu* owner;
  bool active = false;
  bool opening = false;
  bool closing = false;  // the fold-out runs
  std::int32_t selection = 0;
  std::int32_t delay = 0;  // ticks during which input is ignored
  float clock = 0.0f;
  int quitState = kNoQuestion;
  ni::NiPointer<ni::NiNode> foldNode;  // "main1"
  ni::NiPointer<ni::NiSwitchNode> items[4];
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle foldUpSound = 0;
  sound::GameSound::SampleHandle limitSound = 0;
  sound::GameSound::SampleHandle foldDownSound = 0;
  TextTable* texts = nullptr;  // "language\BREAKDOWN.ldb"

 private:
  void Play(sound::GameSound::SampleHandle sample);
};

}  // namespace zov::game::app
