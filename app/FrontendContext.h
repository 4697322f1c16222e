#pragma once
#include "app/Context.h"

namespace zov::game::app {

// The title menus ("Frontend").
class FrontendContext : public Context {
 public:
  explicit FrontendContext(App* app) : Context(app, "Frontend") {}
  bool keepRunning = true;  // what Update returns; clearing it leaves the front end
};

}  // namespace zov::game::app
