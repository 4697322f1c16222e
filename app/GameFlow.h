#pragma once
#include <memory>

#include "app/AppFlow.h"

namespace zov::game::app {

// The game flow the App runs on: the six contexts, the error overlay, the memory-card
// manager, the breakdown screen, the dialogue display and the movie player, all real.
class GameFlow : public AppFlow {
 public:
  Context* CreateLanguageSelectContext(App* app) override;
  Context* CreateIntroContext(App* app) override;
  FrontendContext* CreateFrontendContext(App* app) override;
  Context* CreateAttractContext(App* app) override;
  IngameContext* CreateIngameContext(App* app) override;
  Context* CreateDeathContext(App* app) override;
  ErrorOverlayBase* CreateErrorOverlay(App* app) override;
  MemcardManagerBase* CreateMemcardManager(App* app) override;
  BreakdownScreen* CreateBreakdownScreen(App* app) override;
  std::shared_ptr<DialoguePresenter> CreateDialogueDisplay() override;
  // Without the host's movie service the player finds no device and no movie opens.
  MoviePlayer* CreateMoviePlayer(App* app, platform::MovieService* movieService) override;

  bool skipIntroScreens = false;  // handed to the intro it makes (IntroContext::skipScreens)
};

}  // namespace zov::game::app
