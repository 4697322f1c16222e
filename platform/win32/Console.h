#pragma once
#include <filesystem>
#include <string>

// Stand-ins for the Windows process and console services the program starts with.
namespace zov::platform {

// Per-monitor DPI awareness. Nothing to do on this platform: SDL reports pixel sizes.
void SetDpiAwareness();

// Prepares stdout and stderr and tells whether errors must also be shown in message boxes:
// true when the process has no console to show them (here: stderr is not a terminal).
bool SetUpConsole();

// A path given on the command line, as the file system takes it. Arguments arrive as bytes
// of the locale's encoding (UTF-8), which the file system takes as they are.
std::filesystem::path PathFromArgument(const std::string& argument);

}  // namespace zov::platform
