/*
 * Builds no queue: the factory ignores both arguments and returns null.
 */
#include "shell/AppLoadQueue.h"

namespace zov::game::app {

std::unique_ptr<AppLoadQueue> CreateAppLoadQueue(App&, FileReader) { return nullptr; }

}  // namespace zov::game::app
