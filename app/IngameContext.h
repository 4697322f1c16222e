#pragma once
#include "app/Context.h"

namespace zov::game {
class LoadedLevel;
}

namespace zov::game::app {

// The context that plays levels ("Ingame").
class IngameContext : public Context {
 public:
  explicit IngameContext(App* app) : Context(app, "Ingame") {}
  LoadedLevel* loadedLevel = nullptr;  // null when no level is loaded
};

}  // namespace zov::game::app
