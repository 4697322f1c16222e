#include "gamedata/GameSource.h"
#include "gamedata/XbeImage.h"
#include "platform/win32/Console.h"
#include "shell/CommandLine.h"
#include "shell/ErrorReport.h"
#include "shell/GameFinder.h"
#include "shell/Settings.h"
#include "shell/Window.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  using namespace zov::platform;

  SetDpiAwareness();
  const bool showBoxes = SetUpConsole();

  std::string gamePath = argc >= 2 ? std::string(argv[1]) : LocateGameData(ValidateGamePath);
  if (gamePath.empty()) {
    std::fprintf(stderr, "%s\n", kUsageLine);
    return 2;
  }

  StartOptions options;
  options.savesFolder = PrefPath() / "saves";
  std::vector<std::string> args;
  if (argc > 2) args.assign(argv + 2, argv + argc);
  std::string error;
  if (!ParseStartOptions(args, options, error)) return ReportError(showBoxes, error, 2);

  GameSource source;
  if (!source.Open(gamePath, error)) return ReportError(showBoxes, gamePath + ": " + error, 1);
  std::vector<std::uint8_t> xbe;
  if (!source.ReadFile("default.xbe", xbe)) return ReportError(showBoxes, gamePath + ": " + kMissingXbeText, 1);
  if (!LoadXbeImage(std::move(xbe), &error)) return ReportError(showBoxes, gamePath + ": " + error, 1);

  Window window;
  if (!OpenWindow(window, "Zentrova", options.width, options.height, false, options.fullscreen)) {
    return ReportError(showBoxes, "window creation failed", 1);
  }
  CloseWindow(window);

  return ReportError(showBoxes, gamePath + ": this build does not draw or run the game yet", 1);
}
