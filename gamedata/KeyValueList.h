#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zov::game {

struct KeyValueEntry {
  std::string name;
  std::string value;
  bool present = false;  // false for the blank entries that end the list
};

// The game's plain-text setting files (char.cfg, sound scripts): one name and one value
// per line, separated by blanks, '#' comment lines, values optionally in double quotes.
class KeyValueList {
 public:
  // Reads the block; the caller's bytes are never changed. Always returns true.
  bool Parse(const void* text, std::size_t size);

  // First present entry named exactly `name`; 0 when there is none.
  double GetFloat(const char* name) const;
  std::int32_t GetInt(const char* name) const;

  // Null for an index out of range or a blank entry.
  const char* NameAt(int index) const;
  const char* ValueAt(int index) const;

  std::size_t Size() const { return entries_.size(); }
  bool Parsed() const { return parsed_; }
  const std::vector<KeyValueEntry>& Entries() const { return entries_; }

 private:
  const KeyValueEntry* Find(const char* name) const;

  bool parsed_ = false;
  std::vector<KeyValueEntry> entries_;
};

}  // namespace zov::game
