#pragma once
#include <filesystem>
#include <string>

// Stand-ins for the conversion of a path into the narrow form that the C runtime and the
// folder reader open.
namespace zov::platform {

// The strict narrow form of a path. Here the file system takes a path's bytes as they are,
// so every non-empty path converts unchanged; an empty path does not convert.
bool ToAnsiPath(const std::filesystem::path& path, std::string& narrow);

// The narrow form of a path that can be opened, or "" when it cannot.
std::string ToOpenablePath(const std::filesystem::path& path);

}  // namespace zov::platform
