#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zov::game::app {

// One row of the memory-card save list: the new-save entry, a game save on the card, or the
// in-game save being written.
struct SaveListEntry {
  static constexpr const char* kNewSaveLevel = "level0-1";

  std::string path;      // the container's root path + "Zentrova.dat"; empty for the new-save entry
  std::wstring name;     // the container's display name (UTF-16 code units)
  std::vector<std::uint8_t> payload;  // the text of an in-game save being written
  std::optional<std::string> level;   // kNewSaveLevel marks the new-save entry
  std::string levelKey;               // the level of an in-game save being written

  bool IsNewSave() const { return level && *level == kNewSaveLevel; }
};

}  // namespace zov::game::app
