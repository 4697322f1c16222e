#pragma once
#include "app/LoadPanel.h"

namespace zov::game::app {

class PauseMenu;

// The pause menu's load panel, which folds with the pause menu's own clock: the menu draws
// the panel's node at the fold clock.
class PauseLoadPanel : public LoadPanel {
 public:
  static constexpr float kAppearStart = 1.6666666f;
  static constexpr float kAppearEnd = 1.875f;
  static constexpr float kDisappearStart = 2.0833333f;
  static constexpr float kDisappearEnd = 2.2916667f;

  PauseLoadPanel(App* app, PauseMenu* pauseMenu, TextObject* text);
  ~PauseLoadPanel() override;

  void LoadSounds() override;
  void Appear() override;
  void Disappear() override;

  PauseMenu* pauseMenu;
  sound::GameSound::SampleHandle foldInSound = 0;   // "pause_go_to"
  sound::GameSound::SampleHandle foldOutSound = 0;  // "pause_go_back"
};

}  // namespace zov::game::app
