#pragma once
#include <string>

namespace zov::game::app {

// True when the path starts with "u:\" in any case.
bool IsSavePath(const std::string& path);

// Splits the text after "u:\" at its first backslash into the container id and the file
// name; further backslashes stay in the file name. Without a backslash the whole text is the
// id; a path of fewer than four characters gives two empty strings.
void SplitSavePath(const std::string& path, std::string& id, std::string& fileName);

}  // namespace zov::game::app
