#pragma once
#include <string>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiRenderer;
class NiScreenTexture;
class NiSourceTexture;
}  // namespace zov::ni

namespace zov::game {

struct LevelLoadOptions;

// A full-screen image cut into six screen tiles (two rows of 256 pixels; columns of 256,
// 256 and 128), with a six-frame spinner on the level's loading screen. It fades to black
// once a fade is set. The application's still screens use it on their own camera and
// without the spinner.
class LoadingScreen {
 public:
  static constexpr int kTiles = 6;
  static constexpr int kSpinnerFrames = 6;
  static constexpr int kFramesPerSpinnerImage = 8;

  // The level's loading screen: with a renderer, its own camera, the image and the spinner.
  LoadingScreen(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& levelImage,
                const std::string& defaultImage);
  // A still screen on the caller's camera; the image is set only with both a renderer and
  // a camera.
  LoadingScreen(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& image,
                const std::string& fallbackImage, ni::NiCamera* camera);
  ~LoadingScreen();
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  // Takes the tiles off the camera and lets go of every texture and the camera.
  void Destroy();
  // One frame: the clock, the fade, the spinner, then the camera's draw.
  void Update(float dt);
  // The image (else the fallback) on `camera`, cut into the tiles and shown.
  void SetImage(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& image,
                const std::string& fallbackImage, ni::NiCamera* camera);
  // Cuts the source's first level into the six tile textures. False without a source,
  // pixels or levels, or when the first level has no area.
  bool SplitImage(ni::NiSourceTexture* source, ni::NiPointer<ni::NiSourceTexture> (&out)[kTiles]);
  void CreateSpinner(const LevelLoadOptions* options);
  // Starts the fade to black over `seconds`.
  void StartFade(float seconds) {
    fadeTime = seconds;
    fadeElapsed = 0.0f;
  }
  bool FadeRunning() const { return fadeTime > 0.0f && fadeElapsed >= 0.0f && fadeTime > fadeElapsed; }
  bool FadeDone() const { return fadeTime > 0.0f && fadeElapsed >= fadeTime; }

  ni::NiPointer<ni::NiCamera> camera;
  float time = 0.0f;         // seconds since the image was set
  float fadeTime = 0.0f;     // above 0 while a fade is set
  float fadeElapsed = 0.0f;
  bool attached = false;     // the tiles are on the camera
  ni::NiPointer<ni::NiScreenTexture> tiles[kTiles];
  ni::NiPointer<ni::NiSourceTexture> spinnerFrames[kSpinnerFrames];
  ni::NiPointer<ni::NiScreenTexture> spinner;
  int frame = 0;             // frames counted by Update
  bool animated = true;      // has a spinner
};

}  // namespace zov::game
