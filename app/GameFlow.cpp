/*
 * Supplies the App with its concrete screens and services, so that callers going through AppFlow
 * need not know the classes built here. Each call builds a new object and keeps no reference to
 * it: whoever receives a raw pointer must see to its deletion, while the dialogue display comes
 * back under shared ownership.
 */
#include "app/GameFlow.h"

#include "app/AttractContext.h"
#include "app/BreakdownScreen.h"
#include "app/DeathContext.h"
#include "app/ErrorOverlay.h"
#include "app/FrontendSceneContext.h"
#include "app/IngameContext.h"
#include "app/IntroContext.h"
#include "app/LanguageSelectContext.h"
#include "app/MemcardManager.h"
#include "hud/DialogueDisplay.h"
#include "movies/MovieService.h"
#include "movies/XmvMoviePlayer.h"

namespace zov::game::app {

Context* GameFlow::CreateLanguageSelectContext(App* app) { return new LanguageSelectContext(app); }

// The flag is copied after construction, so the IntroContext constructor cannot see it, and a
// later change of skipIntroScreens does not reach an intro already made.
Context* GameFlow::CreateIntroContext(App* app) {
  auto* intro = new IntroContext(app);
  intro->skipScreens = skipIntroScreens;
  return intro;
}

FrontendContext* GameFlow::CreateFrontendContext(App* app) { return new FrontendSceneContext(app); }

Context* GameFlow::CreateAttractContext(App* app) { return new AttractContext(app); }

IngameContext* GameFlow::CreateIngameContext(App* app) { return new IngameContext(app); }

Context* GameFlow::CreateDeathContext(App* app) { return new DeathContext(app); }

// Dereferences app, which therefore must not be null here.
ErrorOverlayBase* GameFlow::CreateErrorOverlay(App* app) { return new ErrorOverlay(*app); }

MemcardManagerBase* GameFlow::CreateMemcardManager(App* app) { return new MemcardManager(*app); }

BreakdownScreen* GameFlow::CreateBreakdownScreen(App* app) { return new BreakdownScreen(app); }

std::shared_ptr<DialoguePresenter> GameFlow::CreateDialogueDisplay() { return std::make_shared<DialogueDisplay>(); }

MoviePlayer* GameFlow::CreateMoviePlayer(App* app, platform::MovieService* movieService) {
  return new XmvMoviePlayer(app, movieService);
}

}  // namespace zov::game::app
