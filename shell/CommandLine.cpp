#include "shell/CommandLine.h"

#include "platform/win32/Console.h"

#include <cstdio>
#include <cstdlib>

namespace zov::platform {

bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& options, std::string& error) {
  const std::size_t count = args.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < count;
    if (arg == "--windowed") {
      options.fullscreen = false;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--size" && hasValue) {
      // A field that does not parse keeps its previous value.
      std::sscanf(args[++i].c_str(), "%ux%u", &options.width, &options.height);
      options.fullscreen = false;
    } else if (arg == "--render-scale" && hasValue) {
      const std::string& value = args[++i];
      if (value == "auto") {
        options.renderScale = 0.0;
      } else {
        const double scale = std::atof(value.c_str());
        if (!(scale >= 0.25 && scale <= 16.0)) {
          error = "--render-scale takes auto or a factor from 0.25 to 16";
          return false;
        }
        options.renderScale = scale;
      }
    } else if (arg == "--filter" && hasValue) {
      const std::string& value = args[++i];
      if (value == "linear") {
        options.presentFilter = 0;
      } else if (value == "nearest") {
        options.presentFilter = 1;
      } else {
        error = "--filter takes linear or nearest";
        return false;
      }
    } else if (arg == "--aspect" && hasValue) {
      const std::string& value = args[++i];
      if (value == "auto") {
        options.aspect = 0.0;
      } else {
        unsigned w = 0;
        unsigned h = 0;
        if (std::sscanf(value.c_str(), "%u:%u", &w, &h) != 2 || w == 0 || h == 0) {
          error = "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>";
          return false;
        }
        options.aspect = static_cast<double>(w) / static_cast<double>(h);
      }
    } else if (arg == "--saves" && hasValue) {
      options.savesFolder = PathFromArgument(args[++i]);
    } else {
      error = "unknown option (or its value missing): " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace zov::platform
