#pragma once
#include "gamedata/TextTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zov::game::app {

// ASCII case-insensitive comparison of C strings, as zov::CaseInsensitiveCompare.
int CaseInsensitiveCompare(const char* a, const char* b);

// The database's name of an Xbox language id: 3 german, 4 french, 5 spanish, 6 italian,
// english otherwise.
const char* LanguageName(int languageId);

// The game's localized texts: every .ldb table loaded so far, looked up by key.
class TextDatabase {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

  TextDatabase() = default;
  explicit TextDatabase(FileReader reader) : reader_(std::move(reader)) {}

  // The table of that file, loaded on first use; null when unreadable or not a text file.
  TextTable* Get(const std::string& fileName);
  // A table from a block the caller holds (read only during the call); null when malformed.
  TextTable* LoadFromMemory(const void* block, std::size_t size, const std::string& name);

  void SetLanguage(const std::string& language);
  const std::string& CurrentLanguage() const { return currentLanguage_; }

  // With a table, only that table; without, the first table in load order holding the key.
  const TextEntry* FindEntry(const char* key, const TextTable* table) const;
  // Never null: "(Not translated)" for a missing or empty text.
  const char16_t* Lookup(const char* key, const TextTable* table) const;
  // Null when no entry has the key; "" for an entry without a name.
  const char* LookupLipSync(const char* key, const TextTable* table) const;
  const char* LookupSound(const char* key, const TextTable* table) const;

  // The pattern with its one "%s" replaced by the current language name ("%%" gives "%"),
  // cut to 255 bytes.
  std::string FormatPath(const char* pattern) const;

  bool ReadFile(const std::string& name, std::vector<std::uint8_t>& bytes) const;

 private:
  TextTable* FindTable(const std::string& name) const;

  FileReader reader_;
  std::vector<std::unique_ptr<TextTable>> tables_;
  std::string currentLanguage_ = "English";
};

}  // namespace zov::game::app
