#pragma once
#include <memory>

#include "app/Context.h"
#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiScreenTexture;
}
namespace zov::game {
class LoadingScreen;
}

namespace zov::game::app {

// The first screen on PAL game data ("LanguageSelect"): five language icons in a row, the
// selected one pulsing; accepting sets the text language and goes on to "Intro". After 25 s
// without input it shows the attract movie, which comes back here.
class LanguageSelectContext : public Context {
 public:
  static constexpr int kLanguages = 5;
  static constexpr const char* kNames[kLanguages] = {"English", "French", "German", "Italian", "Spanish"};
  static constexpr float kAlphaStep = 0.035f;
  static constexpr float kIdleSeconds = 25.0f;
  static constexpr int kRepeatDelay = 15;
  // Where the icons sit on the 640 x 480 screen: one row, a left edge per language.
  static constexpr int kIconTop = 181;
  static constexpr int kIconLeft[kLanguages] = {69, 169, 269, 369, 469};

  explicit LanguageSelectContext(App* app);
  ~LanguageSelectContext() override;

  bool Update() override;
  void Draw(float frameDelta) override;
  bool Enter() override;
  void Leave() override;

  struct Icon {
    bool rising = true;
    float alpha = 0.0f;
    // "menu\icon_<n>.nif" as one rectangle the size of its image; null without a camera.
    ni::NiPointer<ni::NiScreenTexture> image;
  };

  int selected = 0;
  int delay = 0;
  float idleSeconds = 0.0f;
  Icon icons[kLanguages];
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  ni::NiPointer<ni::NiCamera> camera;
  std::unique_ptr<LoadingScreen> background;

 private:
  void Move(int step);
  // Writes the icon's alpha into its rectangle.
  static void ShowAlpha(Icon& icon);
  void ReleaseIcons();
};

}  // namespace zov::game::app
