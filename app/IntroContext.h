#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/Context.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
}

namespace zov::game::app {

class ImageScreen;

// The start of the game ("Intro"): the legal screen, three logo movies, the splash, the
// front end's preload and the intro movie, then "Frontend". It runs once: its state is
// never reset.
class IntroContext : public Context {
 public:
  explicit IntroContext(App* app);
  ~IntroContext() override;

  bool Update() override;
  // Only while the front end preloads: its loading image.
  void Draw(float frameDelta) override;
  bool Enter() override;
  void Leave() override;

  float tickSeconds = 0.0f;
  std::int64_t lastClock = 0;
  bool done = false;
  int state = 0;
  int lastMovieStep = 0;
  std::unique_ptr<ImageScreen> image;
  int legalTicks = 0;
  ni::NiPointer<ni::NiCamera> camera;
  // For a test that begins where the intro leaves: the legal screen, the logo movies, the
  // splash and the intro movie are passed over, while the pause menu and the front end's
  // preload are made as always. The program itself never sets it.
  bool skipScreens = false;

 private:
  // False once the image has ended (and is deleted).
  bool ShowImage(const std::string& path, float minimum, float maximum);
  // False once the movie of step `step` has ended; a movie that cannot open counts as played.
  bool PlayMovieStep(const char* name, int step);
  std::string LegalPath() const;
};

}  // namespace zov::game::app
