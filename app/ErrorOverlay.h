#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/ErrorOverlayBase.h"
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
class ErrorOverlay : public ErrorOverlayBase {
 public:
  explicit ErrorOverlay(App& app);
  ~ErrorOverlay() override;
  ErrorOverlay(const ErrorOverlay&) = delete;
  ErrorOverlay& operator=(const ErrorOverlay&) = delete;

  // The key's text with its first "#" replaced by the digit `number` (a pad number, 1 to 4).
  void Show(const char* key, int number);
  // The key's text as it stands.
  void ShowText(const char* key);
  // Draws the message, if one was shown this frame, and forgets it.
  void Draw() override;

  ni::NiPointer<ni::NiCamera> camera;
  std::unique_ptr<TextObject> text;
  ni::NiPointer<ni::NiScreenPolygon> backdrop;
  ni::NiPointer<ni::NiScreenPolygon> icon;
  ni::NiPointer<ni::NiAlphaProperty> backdropAlpha;
  ni::NiPointer<ni::NiMaterialProperty> backdropMaterial;
  std::optional<std::u16string> message;
  TextTable* table = nullptr;
  App* app = nullptr;

 private:
  bool SetMessage(const char* key);
};

// The App's error overlay; null when the App has none, or a test double.
ErrorOverlay* GetErrorOverlay(const App& app);

}  // namespace zov::game::app
