#pragma once
#include <memory>
#include <optional>
#include <string>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiAlphaProperty;
class NiCamera;
class NiMaterialProperty;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class App;
class TextTable;

// The controller error message over everything else: a dimmed screen, the error icon and a
// text of "Language/XBOXERROR.ldb". A message lasts one frame: callers show it every frame
// while the condition lasts, and the App's frame draws and forgets it after the
// memory-card dialogs.
class ErrorOverlay {
 public:
  explicit ErrorOverlay(App& app);
  virtual ~ErrorOverlay();
  ErrorOverlay(const ErrorOverlay&) = delete;
  ErrorOverlay& operator=(const ErrorOverlay&) = delete;

  // The key's text with its first "#" replaced by the digit `number` (a pad number, 1 to 4).
  void Show(const char* key, int number);
  // The key's text as it stands.
  void ShowText(const char* key);
  // Draws the message, if one was shown this frame, and forgets it.
  virtual void Draw();

  ni::NiPointer<ni::NiCamera> camera;
  std::unique_ptr<TextObject> text;
  ni::NiPointer<ni::NiScreenPolygon> backdrop;
  ni::NiPointer<ni::NiScreenPolygon> icon;
  ni::NiPointer<ni::NiAlphaProperty> backdropAlpha;
  ni::NiPointer<ni::NiMaterialProperty> backdropMaterial;
  std::optional<std::u16string> message;
  TextTable* table = nullptr;
  App* app = nullptr;

 protected:
  // For the App's test doubles, which build nothing.
  ErrorOverlay();

 private:
  bool SetMessage(const char* key);
};

}  // namespace zov::game::app
