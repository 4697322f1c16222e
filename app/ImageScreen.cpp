/*
 * Shows a still image through a LoadingScreen and decides from the accumulated seconds and the
 * buttons when it is over.
 */
#include "app/ImageScreen.h"

#include "scene/NiCamera.h"
#include "shell/App.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadingScreen.h"

namespace zov::game::app {

ImageScreen::ImageScreen(App& app, const std::string& path, float minimumIn, float maximumIn, ni::NiCamera* camera)
    : imagePath(path), minimum(minimumIn), maximum(maximumIn) {
  if (app.services.renderer == nullptr || camera == nullptr) return;
  LevelLoadOptions options;
  options.readFile = app.services.readFile;
  std::string fallback;
  app.FormatLanguagePath(fallback, "images\\%s\\default.nif");
  presenter = std::make_unique<LoadingScreen>(app.services.renderer, &options, imagePath, fallback, camera);
}

ImageScreen::~ImageScreen() = default;

// A press before the minimum is dropped, not remembered. With minimum 2 and maximum 5, a press at
// 1.9 does nothing, one at 2.0 ends the image, and without one it ends on the first update past
// 5.0.
bool ImageScreen::Update(App& app, float seconds, bool pressed) {
  if (presenter && presenter->camera) presenter->camera->DrawScene(nullptr);
  elapsed += seconds;
  if (elapsed < minimum) return true;
  if (maximum != 0.0f && elapsed > maximum) return false;
  // While no pad is active, the first pad slot can dismiss the image.
  input::Pad* pad = app.padSet.active != nullptr ? app.padSet.active : app.pads[0].get();
  if (pressed) return false;
  if (pad != nullptr && (pad->WasPressed(input::kButtonStart) || pad->WasPressed(input::kButtonA))) return false;
  return true;
}

}  // namespace zov::game::app
