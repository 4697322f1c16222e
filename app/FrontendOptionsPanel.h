#pragma once
#include "app/OptionsPanel.h"

namespace zov::game::app {

class FrontendContext;

// The options panel of the front end: it folds in and out with the front end's camera.
class FrontendOptionsPanel : public OptionsPanel {
 public:
  static constexpr int kCameraThere = 2;
  static constexpr int kCameraBack = 3;

  FrontendOptionsPanel(App* app, FrontendContext* frontend);
  ~FrontendOptionsPanel() override;

  void Appear() override;
  void Disappear() override;
  void Activate() override;
  void Deactivate() override;

  FrontendContext* frontend;
  sound::GameSound::SampleHandle foldInSound = 0;   // "sounds/menu/go_to.wav"
  sound::GameSound::SampleHandle foldOutSound = 0;  // "sounds/menu/go_back.wav"
};

}  // namespace zov::game::app
