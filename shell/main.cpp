#include "platform/win32/Console.h"
#include "shell/CommandLine.h"
#include "shell/ErrorReport.h"

#include <cstdio>
#include <string>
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

  return ReportError(showBoxes, gamePath + ": this build cannot open a game copy yet", 1);
}
