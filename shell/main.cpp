#include "gamedata/GameSource.h"
#include "gamedata/XbeImage.h"
#include "platform/win32/Console.h"
#include "shell/CommandLine.h"
#include "shell/ErrorReport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  using namespace zov::platform;

  SetDpiAwareness();
  const bool showBoxes = SetUpConsole();

  if (argc < 2) {
    std::fprintf(stderr, "%s\n", kUsageLine);
    return 2;
  }
  const std::string gamePath = argv[1];

  StartOptions options;
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string error;
  if (!ParseStartOptions(args, options, error)) return ReportError(showBoxes, error, 2);

  GameSource source;
  if (!source.Open(gamePath, error)) return ReportError(showBoxes, gamePath + ": " + error, 1);
  std::vector<std::uint8_t> xbe;
  if (!source.ReadFile("default.xbe", xbe)) {
    return ReportError(showBoxes,
                       gamePath + ": default.xbe not found (the port needs a Zentrova (Xbox, NTSC-U or PAL) disc "
                                  "image or its extracted folder)",
                       1);
  }
  if (!LoadXbeImage(std::move(xbe), &error)) return ReportError(showBoxes, gamePath + ": " + error, 1);

  return ReportError(showBoxes, gamePath + ": this build does not open the window or run the game yet", 1);
}
