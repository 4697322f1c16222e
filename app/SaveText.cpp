#include "app/SaveText.h"

#include <algorithm>
#include <cstring>

namespace zov::game::app {

std::optional<std::string> ReadSaveLevelName(const char* text, std::size_t size) {
  if (text == nullptr) return std::nullopt;
  std::size_t end = 0;
  while (end < size && text[end] != '\0') ++end;
  std::size_t start = 0;
  while (start < end) {
    const void* found = std::memchr(text + start, '\n', end - start);
    if (found == nullptr) break;  // a last line without its newline does not count
    std::size_t newline = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    std::string line(text + start, std::min<std::size_t>(newline - start, 255));
    std::size_t equals = line.find('=');
    if (equals != std::string::npos && line.compare(0, equals, "Level") == 0) return line.substr(equals + 1);
    start = newline + 1;
  }
  return std::nullopt;
}

void AssignSaveText(std::optional<std::string>& out, const char* text, std::size_t size) {
  if (text == nullptr || size == 0) return;
  std::size_t length = 0;
  while (length < size && text[length] != '\0') ++length;
  out = std::string(text, length);
}

}  // namespace zov::game::app
