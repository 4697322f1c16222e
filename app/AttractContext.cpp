/*
 * Starts the movie "Attract" on entry; each Update then checks whether it has ended, or stops it
 * on start or A, requests the return context and returns false.
 */
#include "app/AttractContext.h"

#include "shell/App.h"
#include "shell/Pad.h"

namespace zov::game::app {

void AttractContext::SetReturnContext(const char* name) {
  returnContext = app->FindContext(name != nullptr ? name : "Frontend");
}

bool AttractContext::Enter() {
  app->padSet.active = nullptr;
  app->PlayMovie("Attract");
  return true;
}

void AttractContext::Return() {
  app->RequestContext(returnContext != nullptr ? returnContext->name.c_str() : "Frontend");
}

bool AttractContext::Update() {
  if (!app->IsMoviePlaying()) {
    Return();
    return false;
  }
  // Enter clears the active pad, so until one is set again the first pad is read.
  input::Pad* pad = app->padSet.active != nullptr ? app->padSet.active : app->pads[0].get();
  if (pad != nullptr && (pad->WasPressed(input::kButtonStart) || pad->WasPressed(input::kButtonA))) {
    app->PlayMovie(nullptr);
    Return();
    return false;
  }
  return true;
}

void AttractContext::Leave() { app->PlayMovie(nullptr); }

}  // namespace zov::game::app
