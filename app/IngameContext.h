#pragma once
#include "app/Context.h"
#include "shell/App.h"

namespace zov::game {
class LoadedLevel;
}

namespace zov::game::app {

// The context that plays levels ("Ingame").
class IngameContext : public Context {
 public:
  explicit IngameContext(App* app) : Context(app, "Ingame") {}
  // Leaves the level for the context of that name once the current tick is over.
  void RequestLeave(const char* next) {
    app->RequestContext(next);
    leave = true;
  }

  LoadedLevel* loadedLevel = nullptr;  // null when no level is loaded
  bool leave = false;                  // Update returns false while set
};

}  // namespace zov::game::app
