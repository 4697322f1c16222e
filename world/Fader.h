#pragma once
#include <memory>
#include <string>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiRenderer;
class NiScreenTexture;
}  // namespace zov::ni
namespace zov::game::app {
class TextDatabase;
}

namespace zov::game {

struct LevelLoadOptions;

// The line of screen text under the title image, in the game's font (a test may hand the
// fader its own before SetTitle). Positions are fractions of the screen.
class FaderTitleText {
 public:
  virtual ~FaderTitleText() = default;
  virtual void Clear() = 0;
  virtual void AddString(const char16_t* text, float x, float y, float alpha) = 0;
  // The text object's own update and draw.
  virtual void Draw() = 0;
};

// The level-title fader: after loading, the title image (centred) and the level's localized
// name fade in, hold, fade out, and the fader ends. The Session starts, times and ends it.
class Fader {
 public:
  Fader();
  // A new camera on the renderer and the title image, centred at (x, y) of the target.
  Fader(ni::NiRenderer* renderer, const LevelLoadOptions* options, const std::string& path, float x, float y);
  ~Fader();
  Fader(const Fader&) = delete;
  Fader& operator=(const Fader&) = delete;
  Fader& operator=(Fader&& other) noexcept;

  // The title line: the level name looked up in the text database.
  void SetTitle(app::TextDatabase* text, const char* levelName, float titleX, float titleY, ni::NiRenderer* renderer,
                const LevelLoadOptions* options);
  // One frame: the fade (steps of at most 0.05 s) and the draw.
  void Update(float dt);
  // When up: lets go of the text, the image and the camera, and is down.
  void Destroy();
  // Starts the fade in after the usual wait.
  void StartFadeIn();
  // A fader whose image never loaded has nothing to fade: it counts as finished.
  bool FadeFinished() const { return !shown || (delay <= 0.0f && direction == 0.0f); }

  bool shown = false;    // the title image loaded (without a renderer: the file could be read)
  float delay = 0.0f;    // seconds before the current fade starts
  float direction = 0.0f;  // 1 in, -1 out, 0 none
  float duration = 0.0f;
  float elapsed = 0.0f;
  float alpha = 0.0f;
  float x = 0.5f;
  float y = 0.42f;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiScreenTexture> image;
  float titleX = 0.5f;
  float titleY = 0.3f;
  const char16_t* title = nullptr;
  std::unique_ptr<FaderTitleText> titleText;
  bool up = false;
};

}  // namespace zov::game
