#pragma once
#include <cstdint>
#include <memory>

#include "app/Context.h"
#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
}

namespace zov::game::app {

class ImageScreen;

// The game-over screen ("Death"): the death image for 2.5 to 3 seconds, then "Frontend".
class DeathContext : public Context {
 public:
  explicit DeathContext(App* app);
  ~DeathContext() override;

  bool Update() override;
  // Draws the image with the last tick's seconds.
  void Draw(float frameDelta) override;
  bool Enter() override;
  // Unloads the game-over voice: the screen gives back what it loaded.
  void Leave() override;

  float tickSeconds = 0.0f;
  float drawSeconds = 0.0f;  // the ticks' seconds since the last Draw
  bool pressedSinceDraw = false;  // start or A was pressed on a tick since the last Draw
  std::int64_t lastClock = 0;
  bool done = false;
  int state = 0;
  sound::GameSound::SampleHandle gameOverVoice = 0;  // loaded, not played
  ni::NiPointer<ni::NiCamera> camera;
  std::unique_ptr<ImageScreen> image;
  bool imageEnded = false;

 private:
  bool ShowImage();
};

}  // namespace zov::game::app
