#pragma once
#include "app/Context.h"

namespace zov::game::app {

// The attract movie ("Attract"): plays once, or until start or A, then goes back to the
// context it was started from.
class AttractContext : public Context {
 public:
  explicit AttractContext(App* app) : Context(app, "Attract") {}

  bool Update() override;
  void Draw(float) override {}
  bool Enter() override;
  void Leave() override;
  // The context to go back to; null means "Frontend".
  void SetReturnContext(const char* name);

  Context* returnContext = nullptr;  // not owned

 private:
  void Return();
};

}  // namespace zov::game::app
