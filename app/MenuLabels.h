#pragma once
#include <memory>

#include "scene/NiPointer.h"

namespace zov::ni {
class NiCamera;
class NiNode;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class App;
class TextTable;

// The localized labels of a menu scene: the texts of "Language/FRONTEND.ldb" bound to the
// scene's label nodes. A scene carries only its own screen's nodes; the others are skipped.
class MenuLabels {
 public:
  MenuLabels(ni::NiNode* root, ni::NiCamera* camera);
  ~MenuLabels();
  MenuLabels(const MenuLabels&) = delete;
  MenuLabels& operator=(const MenuLabels&) = delete;

  // Makes the text object and loads the table.
  void Init(App& app);
  // After a language change.
  void ReloadTable(App& app);
  void Apply(App& app);
  // The key's text; null without a text database.
  const char16_t* Lookup(App& app, const char* key) const;
  void Clear();
  // After the scene was drawn: the bound strings are drawn with the scene.
  void Draw();

  std::unique_ptr<TextObject> text;
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;
  TextTable* table = nullptr;
};

}  // namespace zov::game::app
