#pragma once
#include <memory>
#include <string>

namespace zov::ni {
class NiCamera;
}
namespace zov::game {
class LoadingScreen;
}

namespace zov::game::app {

class App;

// A timed full-screen still image: it cannot be dismissed before `minimum` seconds, ends
// after `maximum` (0: never on its own), and in between ends on start or A of the active
// pad. The intro, the death screen and the extras show it on their own camera.
class ImageScreen {
 public:
  // Without a renderer or a camera there is nothing to show, but the timing still runs.
  ImageScreen(App& app, const std::string& imagePath, float minimum, float maximum, ni::NiCamera* camera);
  ~ImageScreen();
  ImageScreen(const ImageScreen&) = delete;
  ImageScreen& operator=(const ImageScreen&) = delete;

  // Draws the image and advances its clock; false once it has ended. `pressed`: start or A
  // was pressed on a tick the caller ran since its last update (a caller that updates the
  // image once a frame sees the pad only as the frame's last tick left it).
  bool Update(App& app, float seconds, bool pressed = false);

  std::string imagePath;
  float elapsed = 0.0f;
  float minimum;
  float maximum;
  std::unique_ptr<LoadingScreen> presenter;
};

}  // namespace zov::game::app
