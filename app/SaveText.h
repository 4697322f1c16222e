#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace zov::game::app {

// The value of the "Level" line of a game-save text (lines of key, "=" and value, at most
// 255 characters each).
std::optional<std::string> ReadSaveLevelName(const char* text, std::size_t size);
// The text up to its NUL, at most size bytes.
void AssignSaveText(std::optional<std::string>& out, const char* text, std::size_t size);

}  // namespace zov::game::app
