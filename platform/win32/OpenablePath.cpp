#include "platform/win32/OpenablePath.h"

namespace zov::platform {

bool ToAnsiPath(const std::filesystem::path& path, std::string& narrow) {
  narrow = path.native();
  return !narrow.empty();
}

std::string ToOpenablePath(const std::filesystem::path& path) {
  // No short-name fallback is needed: every byte sequence without NUL is a usable name.
  std::string narrow;
  return ToAnsiPath(path, narrow) ? narrow : std::string();
}

}  // namespace zov::platform
