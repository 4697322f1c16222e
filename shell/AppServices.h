#pragma once
#include "shell/PadSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zov::ni {
class NiRenderer;
}
namespace zov::platform {
class MovieService;
}
namespace zov::sound {
class GameSound;
}

namespace zov::game::app {

class SaveStorage;

using FileReader = std::function<bool(const std::string& name, std::vector<std::uint8_t>& out)>;

// The host services main hands to the App, which moves every member out of it.
struct AppServices {
  FileReader readFile;
  input::PadStateFunction getPadState;
  FileReader readEventFile;  // in-game event voice files
  input::PadChangesFunction takePadChanges;
  sound::GameSound* sound = nullptr;
  ni::NiRenderer* renderer = nullptr;
  SaveStorage* saveStorage = nullptr;
  bool isPal = false;
  std::function<int()> getSystemLanguage;  // an Xbox language id; empty means English
  std::uint64_t timerFrequency = 1000000;  // performance-counter ticks per second
  platform::MovieService* movieService = nullptr;
};

}  // namespace zov::game::app
