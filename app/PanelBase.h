#pragma once
#include <cstdint>

namespace zov::game::app {

class App;

// A menu page that folds into its owner's menu scene, takes the input focus and folds out
// again: the load and options panels of the front end and the pause menu. Panels draw
// nothing themselves; their rows are switch nodes of the owner's scene.
class PanelBase {
 public:
  explicit PanelBase(App* app) : app(app) {}
  virtual ~PanelBase() = default;
  PanelBase(const PanelBase&) = delete;
  PanelBase& operator=(const PanelBase&) = delete;

  // Loading a sample that is already loaded gives the same handle, so this runs again
  // after a level load has unloaded every sound.
  virtual void LoadSounds() = 0;
  // The first call starts the fold-in; the panel's update calls it again every tick while
  // `appearing`, and the last call gives the panel the focus.
  virtual void Appear() = 0;
  // The same for the fold-out, which takes the focus away first.
  virtual void Disappear() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;

  bool active = false;  // the panel has the input focus
  bool appearing = false;
  bool disappearing = false;
  std::int32_t selection = 0;   // the highlighted row
  std::int32_t inputDelay = 0;  // ticks during which input is ignored
  App* app;
};

}  // namespace zov::game::app
