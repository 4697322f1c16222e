#include "gamedata/TextTable.h"

#include "gamedata/TextDatabase.h"

#include <cstring>

namespace zov::game::app {

namespace {

constexpr std::size_t kHeaderSize = 496;
constexpr int kLanguageCount = 15;
constexpr std::size_t kLanguageNameSize = 24;
// Every entry holds four NUL-terminated strings, so at least four bytes of key block.
constexpr std::size_t kMinimumKeyBytes = 4;

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::string ReadKeyString(std::span<const std::uint8_t> span, std::size_t& cursor) {
  std::string out;
  if (cursor >= span.size()) {
    cursor = span.size() + 1;
    return out;
  }
  const std::uint8_t* start = span.data() + cursor;
  const void* nul = std::memchr(start, 0, span.size() - cursor);
  const std::size_t length = nul ? static_cast<const std::uint8_t*>(nul) - start : span.size() - cursor;
  out.assign(reinterpret_cast<const char*>(start), length);
  cursor += length + 1;
  return out;
}

std::unique_ptr<TextTable> TextTable::Create(const std::string& name) {
  auto table = std::make_unique<TextTable>();
  table->name_ = name;
  return table;
}

const TextEntry* TextTable::FindEntry(const char* key) const {
  for (const TextEntry& entry : entries_) {
    if (CaseInsensitiveCompare(entry.key.c_str(), key) == 0) return &entry;
  }
  return nullptr;
}

bool TextTable::Parse(std::span<const std::uint8_t> block) {
  if (block.size() < kHeaderSize || parsed_) return false;
  const std::uint32_t count = Le32(block.data() + 4);
  const std::uint32_t keyOffset = Le32(block.data() + 8);
  const std::uint32_t keySize = Le32(block.data() + 12);
  if (keyOffset > block.size() || keySize > block.size() - keyOffset) return false;
  // The count comes straight from the file: refuse one the key block cannot hold before
  // sizing anything by it.
  if (count > keySize / kMinimumKeyBytes) return false;

  header_.assign(block.begin(), block.begin() + kHeaderSize);
  entries_.assign(count, TextEntry{});
  const auto keys = block.subspan(keyOffset, keySize);
  std::size_t cursor = 0;
  for (TextEntry& entry : entries_) {
    entry.key = ReadKeyString(keys, cursor);
    ReadKeyString(keys, cursor);
    entry.lipSyncName = ReadKeyString(keys, cursor);
    entry.soundName = ReadKeyString(keys, cursor);
  }
  parsed_ = true;
  return true;
}

void TextTable::LoadLanguage(const std::string& language, std::span<const std::uint8_t> block) {
  if (!currentLanguage_.empty() && CaseInsensitiveCompare(currentLanguage_.c_str(), language.c_str()) == 0) return;
  if (!parsed_ || block.size() < kHeaderSize || std::memcmp(block.data(), header_.data(), kHeaderSize) != 0) return;

  int chosen = -1;
  for (int i = 0; i < kLanguageCount; ++i) {
    const char* raw = reinterpret_cast<const char*>(block.data() + 24 + 32 * i);
    const std::string name(raw, strnlen(raw, kLanguageNameSize));
    if (CaseInsensitiveCompare(name.c_str(), language.c_str()) == 0) {
      currentLanguage_ = name;
      chosen = i;
    }
  }
  if (chosen < 0) return;
  const std::uint32_t offset = Le32(block.data() + 16 + 32 * chosen);
  const std::uint32_t size = Le32(block.data() + 20 + 32 * chosen);
  if (offset > block.size() || size > block.size() - offset) return;

  const auto texts = block.subspan(offset, size);
  std::size_t cursor = 0;
  for (TextEntry& entry : entries_) {
    std::u16string text;
    while (cursor + 1 < texts.size()) {
      const char16_t unit = static_cast<char16_t>(texts[cursor] | texts[cursor + 1] << 8);
      cursor += 2;
      if (unit == 0) break;
      text.push_back(unit);
    }
    entry.text = std::move(text);
    entry.hasText = true;
  }
}

void TextTable::SetLanguage(const std::string& language, const TextDatabase& database) {
  if (!currentLanguage_.empty() && CaseInsensitiveCompare(currentLanguage_.c_str(), language.c_str()) == 0) return;
  std::vector<std::uint8_t> bytes;
  if (database.ReadFile(name_, bytes)) LoadLanguage(language, bytes);
}

}  // namespace zov::game::app
