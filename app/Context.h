#pragma once
#include <string>

namespace zov::game::app {

class App;

// One screen of the game flow. Exactly one is current; it leaves by returning false from
// Update, and the App then enters the context requested by name.
class Context {
 public:
  Context(App* app, const char* name) : name(name != nullptr ? name : ""), app(app) {}
  virtual ~Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  virtual bool Update() = 0;
  virtual void Draw(float frameDelta) = 0;  // seconds since the last Draw
  virtual bool Enter() = 0;
  virtual void Leave() = 0;

  std::string name;
  App* app;
};

}  // namespace zov::game::app
