#pragma once
#include "app/OptionsPanel.h"

namespace zov::game::app {

class PauseMenu;

// The options panel of the pause menu: it folds in and out on the pause menu's clock, which
// draws the menu node at the panel's fold clock.
class PauseOptionsPanel : public OptionsPanel {
 public:
  static constexpr float kAppearStart = 0.8333333f;
  static constexpr float kAppearEnd = 1.0416666f;
  static constexpr float kDisappearStart = 1.25f;
  static constexpr float kDisappearEnd = 1.4583334f;

  PauseOptionsPanel(App* app, PauseMenu* pauseMenu, TextObject* text);
  ~PauseOptionsPanel() override;

  void LoadSounds() override;
  void Appear() override;
  void Disappear() override;
  void Activate() override;
  void Deactivate() override {}

  PauseMenu* pauseMenu;
  sound::GameSound::SampleHandle foldInSound = 0;   // "sounds/menu/pause_go_to.wav"
  sound::GameSound::SampleHandle foldOutSound = 0;  // "sounds/menu/pause_go_back.wav"
  ni::NiPointer<ni::NiAVObject> menuNode;           // set by the pause menu
};

}  // namespace zov::game::app
