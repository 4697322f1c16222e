#pragma once
#include <memory>

#include "app/MenuLabels.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class App;
class PauseLoadPanel;
class PauseMenuList;
class PauseOptionsPanel;

// The in-game pause screen: the scene "pause\pause.nif" drawn over the frozen level, with
// the item list, a darkening backdrop and the pause variants of the options and load
// panels. Opening pauses every sound and the rumble; closing gives them back. Made by the
// contexts, deleted by the App.
class PauseMenu {
 public:
  static constexpr float kBackdropMax = 0.75f;
  static constexpr float kBackdropStep = 0.03f;

  explicit PauseMenu(App* app = nullptr);
  // Inline, so that the class has no key function and the App core finds its type record.
  virtual ~PauseMenu() { Release(); }
  PauseMenu(const PauseMenu&) = delete;
  PauseMenu& operator=(const PauseMenu&) = delete;

  // Builds the scene, the list and the panels. A missing scene file leaves the nodes empty;
  // the list still keeps its timing, so the menu can be left.
  void Load();
  void Open();
  void Update();  // once per tick while open
  void Draw();    // once per frame while open
  // Closes once nothing folds any more; until then Update retries every tick.
  void RequestClose();
  // Closes at once without giving the sound back (quitting the level).
  void CloseNow();
  // After a level load unloaded every sound.
  void ReloadSounds();
  void SetBackdropAlpha(float alpha);

  bool visible = false;
  bool open = false;  // the in-game context runs and draws the menu while set
  bool closeRequested = false;
  bool fadingIn = false;
  bool fadingOut = false;
  float backdropAlpha = 0.0f;
  float savedRumbleLow = 0.0f;
  float savedRumbleHigh = 0.0f;
  float clock = 0.0f;  // menu seconds, one tick per update
  PauseMenuList* list = nullptr;        // the pause menu's own
  PauseLoadPanel* loadPanel = nullptr;  // the pause menu's own
  PauseOptionsPanel* optionsPanel = nullptr;  // the pause menu's own
  App* app;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiNode> sceneNode;
  ni::NiPointer<ni::NiAVObject> fadeShape;
  ni::NiPointer<ni::NiAVObject> animated[3];
  // The localized headline and item labels on the scene's label nodes, written whenever
  // the menu opens (the language may have changed) and cleared when it closes.
  std::unique_ptr<MenuLabels> labels;

 private:
  void Release();
  // What Load made, owned; a test may hand the menu list and panels of its own.
  PauseMenuList* ownList = nullptr;
  PauseLoadPanel* ownLoadPanel = nullptr;
  PauseOptionsPanel* ownOptionsPanel = nullptr;
  TextObject* text = nullptr;
};

}  // namespace zov::game::app
