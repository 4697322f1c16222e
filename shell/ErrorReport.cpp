#include "shell/ErrorReport.h"

#include "shell/DialogProcess.h"

#include <SDL3/SDL.h>

#include <cstdio>

namespace zov::platform {

namespace {

bool ShowBoxHere(const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zentrova", message.c_str(), nullptr);
}

}  // namespace

int ReportError(const bool& showBoxes, const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // A quit signal that closes the box changes nothing: the run ends with this code anyway.
  if (showBoxes) ShowErrorBox(message);
  return code;
}

bool ReportWarning(const bool& showBoxes, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return !showBoxes || ShowErrorBox(message);
}

bool ShowErrorBox(const std::string& message) {
  std::string answer;
  return RunDialogProcess(
      [&message] {
        ShowBoxHere(message);
        return std::string();
      },
      answer);
}

}  // namespace zov::platform
