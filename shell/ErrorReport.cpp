#include "shell/ErrorReport.h"

#include <SDL3/SDL.h>

#include <cstdio>

namespace zov::platform {

int ReportError(const bool& showBoxes, const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (showBoxes) ShowErrorBox(message);
  return code;
}

void ShowErrorBox(const std::string& message) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zentrova", message.c_str(), nullptr);
}

}  // namespace zov::platform
