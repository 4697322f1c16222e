#include "shell/CommandLine.h"

#include "platform/win32/Console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zov::platform {

namespace {

// Reads one window dimension at `p` as "%u" would: white space, an optional sign, digits.
// Returns false, with `p` unmoved, when there are no digits. A negative value, and one past
// kMaxWindowSide, come back as kMaxWindowSide + 1: out of range, however long the digits.
bool ReadWindowSide(const char*& p, unsigned& value) {
  const char* at = p;
  while (std::isspace(static_cast<unsigned char>(*at))) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  if (!std::isdigit(static_cast<unsigned char>(*at))) return false;
  unsigned read = 0;
  for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    read = std::min(read * 10 + static_cast<unsigned>(*at - '0'), kMaxWindowSide + 1);
  }
  value = negative && read != 0 ? kMaxWindowSide + 1 : read;
  p = at;
  return true;
}

// "WxH" into width and height. A field that does not parse keeps its previous value; one
// that parses must lie in [1, kMaxWindowSide]. `read` tells which fields parsed.
struct SizeFields {
  bool width = false;
  bool height = false;
};

bool ReadWindowSize(const std::string& text, unsigned& width, unsigned& height, SizeFields& read) {
  const char* p = text.c_str();
  unsigned w = width;
  unsigned h = height;
  read.width = ReadWindowSide(p, w);
  if (read.width && *p == 'x') {
    ++p;
    read.height = ReadWindowSide(p, h);
  }
  if (w < 1 || w > kMaxWindowSide || h < 1 || h > kMaxWindowSide) return false;
  width = w;
  height = h;
  return true;
}

const std::string kSizeTakes = "takes WxH, each side from 1 to " + std::to_string(kMaxWindowSide);

// What a --size value that did not read whole leaves of the size, in one line.
std::string SizeKeptNote(const std::string& value, const SizeFields& read, unsigned width, unsigned height) {
  std::string kept;
  if (!read.width) {
    kept = "keeps the size " + std::to_string(width) + "x" + std::to_string(height);
  } else {
    kept = "keeps the height " + std::to_string(height);
  }
  return "--size " + value + ": " + kSizeTakes + "; " + kept + " (windowed)";
}

}  // namespace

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
      const std::string& value = args[++i];
      SizeFields read;
      if (!ReadWindowSize(value, options.width, options.height, read)) {
        error = "--size " + kSizeTakes;
        return false;
      }
      if (!read.width || !read.height) options.notes.push_back(SizeKeptNote(value, read, options.width, options.height));
      options.sizeGiven = options.sizeGiven || read.width || read.height;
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
        // "%u" would take a minus sign and wrap the number round to a huge ratio.
        if (value.find('-') != std::string::npos || std::sscanf(value.c_str(), "%u:%u", &w, &h) != 2 || w == 0 ||
            h == 0) {
          error = "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>";
          return false;
        }
        options.aspect = static_cast<double>(w) / static_cast<double>(h);
      }
    } else if (arg == "--saves" && hasValue && !args[i + 1].empty()) {
      // An empty folder name would put the saves in whatever folder the game was started from.
      options.savesFolder = PathFromArgument(args[++i]);
    } else {
      error = "unknown option (or its value missing): " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace zov::platform
