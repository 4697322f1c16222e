#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace zov::platform {

inline constexpr const char* kUsageLine =
    "usage: zov_game <iso-or-folder> [--size WxH] [--windowed | --fullscreen] "
    "[--render-scale auto|<factor>] [--filter linear|nearest] "
    "[--aspect auto|4:3|16:9|16:10|21:9|<w>:<h>] [--saves <dir>]";

// The largest window side --size takes: the largest texture side of the graphics device.
inline constexpr unsigned kMaxWindowSide = 16384;

// What the command line chooses. Defaults are those of a start without options; the saves
// folder default is filled in by main from the per-user data folder.
struct StartOptions {
  unsigned width = 1280;
  unsigned height = 960;
  bool fullscreen = true;
  int presentFilter = 0;     // 0 linear, 1 nearest
  double aspect = 4.0 / 3.0; // 0 = automatic
  double renderScale = 0.0;  // 0 = automatic
  std::filesystem::path savesFolder;
  // A --size gave at least one side: the window is opened at that size even when it does
  // not fit the display.
  bool sizeGiven = false;
  // One line each for a value that did not read and was passed over, keeping what was there
  // (a --size side); main prints them. The start goes on.
  std::vector<std::string> notes;
};

// Reads the options that follow the game path (args excludes the program name and the
// path). Returns true, or false with the message to report in `error` (exit code 2).
bool ParseStartOptions(const std::vector<std::string>& args, StartOptions& options, std::string& error);

}  // namespace zov::platform
