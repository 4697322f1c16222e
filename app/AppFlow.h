#pragma once
#include <memory>

namespace zov::platform {
class MovieService;
}
namespace zov::game {
class DialoguePresenter;
}

namespace zov::game::app {

class App;
class BreakdownScreen;
class Context;
class ErrorOverlay;
class FrontendContext;
class IngameContext;
class MemcardManager;
class MoviePlayer;

// Makes the screens, overlays and players of the game flow that the App owns. The App
// takes ownership of everything returned.
class AppFlow {
 public:
  virtual ~AppFlow() = default;
  virtual Context* CreateLanguageSelectContext(App* app) = 0;
  virtual Context* CreateIntroContext(App* app) = 0;
  virtual FrontendContext* CreateFrontendContext(App* app) = 0;
  virtual Context* CreateAttractContext(App* app) = 0;
  virtual IngameContext* CreateIngameContext(App* app) = 0;
  virtual Context* CreateDeathContext(App* app) = 0;
  virtual ErrorOverlay* CreateErrorOverlay(App* app) = 0;
  virtual MemcardManager* CreateMemcardManager(App* app) = 0;
  virtual BreakdownScreen* CreateBreakdownScreen(App* app) = 0;
  // The App's dialogue display (a DialogueDisplay of the HUD library).
  virtual std::shared_ptr<DialoguePresenter> CreateDialogueDisplay() = 0;
  virtual MoviePlayer* CreateMoviePlayer(App* app, platform::MovieService* movieService) = 0;
};

}  // namespace zov::game::app
