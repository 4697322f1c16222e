/*
 * Tests stderr for a terminal and wraps argument bytes as a path, keeping no state.
 */
#include "platform/win32/Console.h"

#include <unistd.h>

namespace zov::platform {

void SetDpiAwareness() {}

bool SetUpConsole() { return isatty(STDERR_FILENO) == 0; }

std::filesystem::path PathFromArgument(const std::string& argument) {
  return std::filesystem::path(argument);
}

}  // namespace zov::platform
