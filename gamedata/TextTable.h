#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zov::game::app {

class TextDatabase;

struct TextEntry {
  std::string key;
  std::u16string text;  // UTF-16 code units in the table's current language
  bool hasText = false;
  std::string lipSyncName;
  std::string soundName;
};

// One .ldb text file: a 496-byte header (entry count, key block, 15 language records),
// a key block of four NUL-terminated strings per entry and a UTF-16LE text block per language.
class TextTable {
 public:
  static std::unique_ptr<TextTable> Create(const std::string& name);

  // The first entry whose key equals key ignoring ASCII case, or null.
  const TextEntry* FindEntry(const char* key) const;

  bool Parse(std::span<const std::uint8_t> block);
  // Fills every entry's text from that language's block, taken only from the same file
  // that was parsed (the headers must agree).
  void LoadLanguage(const std::string& language, std::span<const std::uint8_t> block);
  // Reads the table's file again through the database's reader and loads that language.
  void SetLanguage(const std::string& language, const TextDatabase& database);

  const std::string& Name() const { return name_; }
  const std::string& CurrentLanguage() const { return currentLanguage_; }
  bool Parsed() const { return parsed_; }
  const std::vector<TextEntry>& Entries() const { return entries_; }

 private:
  std::string name_;
  std::vector<std::uint8_t> header_;
  std::vector<TextEntry> entries_;
  bool parsed_ = false;
  std::string currentLanguage_;
};

// The next NUL-terminated string of a key block. The cursor ends one past the NUL, or one
// past the end; reads at or beyond the end give "".
std::string ReadKeyString(std::span<const std::uint8_t> span, std::size_t& cursor);

}  // namespace zov::game::app
