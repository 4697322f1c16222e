#pragma once
#include "app/LoadPanel.h"

namespace zov::game::app {

class FrontendContext;

// The front end's load panel: the camera flies to it and back.
class FrontendLoadPanel : public LoadPanel {
 public:
  static constexpr int kCameraThere = 4;
  static constexpr int kCameraBack = 5;

  FrontendLoadPanel(App* app, FrontendContext* frontend, TextObject* text);
  ~FrontendLoadPanel() override;

  void LoadSounds() override { LoadPanel::LoadSounds(); }
  void Appear() override;
  void Disappear() override;
  void Activate() override;
  void Deactivate() override;

  FrontendContext* frontend;
  sound::GameSound::SampleHandle foldOutSound = 0;  // "go_back"
  sound::GameSound::SampleHandle foldInSound = 0;   // "go_to"
};

}  // namespace zov::game::app
