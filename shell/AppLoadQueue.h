#pragma once
#include "shell/AppServices.h"

#include <memory>

namespace zov::game::app {

class App;

// The App's load queue as the App drives it: pumped once per Step and made the process's
// current load service for the duration of Step. Its deliveries go where
// App::LoadDeliveryTarget says.
class AppLoadQueue {
 public:
  virtual ~AppLoadQueue() = default;
  virtual void Pump() = 0;
  virtual void MakeCurrent() = 0;     // remembers the service that was current
  virtual void RestoreCurrent() = 0;  // makes that one current again
};

// The queue the App constructor builds over a copy of its file reader; null while the
// program has no load queue.
std::unique_ptr<AppLoadQueue> CreateAppLoadQueue(App& app, FileReader reader);

}  // namespace zov::game::app
