#include "gamedata/TextDatabase.h"

#include "base/CaseInsensitiveCompare.h"

namespace zov::game::app {

namespace {

constexpr std::size_t kPathBufferSize = 256;

const char16_t* NotTranslated() {
  static const std::u16string text = u"(Not translated)";
  return text.c_str();
}

}  // namespace

int CaseInsensitiveCompare(const char* a, const char* b) { return zov::CaseInsensitiveCompare(a, b); }

const char* LanguageName(int languageId) {
  switch (languageId) {
    case 3: return "german";
    case 4: return "french";
    case 5: return "spanish";
    case 6: return "italian";
    default: return "english";
  }
}

TextTable* TextDatabase::FindTable(const std::string& name) const {
  for (const auto& table : tables_) {
    if (CaseInsensitiveCompare(table->Name().c_str(), name.c_str()) == 0) return table.get();
  }
  return nullptr;
}

bool TextDatabase::ReadFile(const std::string& name, std::vector<std::uint8_t>& bytes) const {
  return reader_ && reader_(name, bytes);
}

TextTable* TextDatabase::Get(const std::string& fileName) {
  if (TextTable* table = FindTable(fileName)) return table;
  auto table = TextTable::Create(fileName);
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(fileName, bytes) || !table->Parse(bytes)) return nullptr;
  table->SetLanguage("English", *this);
  table->SetLanguage(currentLanguage_, *this);
  tables_.push_back(std::move(table));
  return tables_.back().get();
}

TextTable* TextDatabase::LoadFromMemory(const void* block, std::size_t size, const std::string& name) {
  if (TextTable* table = FindTable(name)) return table;
  auto table = TextTable::Create(name);
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(block), block ? size : 0);
  if (!table->Parse(bytes)) return nullptr;
  table->LoadLanguage("English", bytes);
  table->LoadLanguage(currentLanguage_, bytes);
  tables_.push_back(std::move(table));
  return tables_.back().get();
}

void TextDatabase::SetLanguage(const std::string& language) {
  if (CaseInsensitiveCompare(language.c_str(), currentLanguage_.c_str()) == 0) return;
  currentLanguage_ = language;
  for (const auto& table : tables_) table->SetLanguage(language, *this);
}

const TextEntry* TextDatabase::FindEntry(const char* key, const TextTable* table) const {
  if (table) return table->FindEntry(key);
  for (const auto& t : tables_) {
    if (const TextEntry* entry = t->FindEntry(key)) return entry;
  }
  return nullptr;
}

const char16_t* TextDatabase::Lookup(const char* key, const TextTable* table) const {
  const TextEntry* entry = FindEntry(key, table);
  if (entry && entry->hasText && !entry->text.empty()) return entry->text.c_str();
  return NotTranslated();
}

const char* TextDatabase::LookupLipSync(const char* key, const TextTable* table) const {
  const TextEntry* entry = FindEntry(key, table);
  return entry ? entry->lipSyncName.c_str() : nullptr;
}

const char* TextDatabase::LookupSound(const char* key, const TextTable* table) const {
  const TextEntry* entry = FindEntry(key, table);
  return entry ? entry->soundName.c_str() : nullptr;
}

std::string TextDatabase::FormatPath(const char* pattern) const {
  // The language is substituted by hand rather than handing the pattern to printf, so a
  // pattern with other conversions cannot read arguments that are not there.
  std::string out;
  bool substituted = false;
  for (const char* p = pattern; *p && out.size() < kPathBufferSize - 1; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out.push_back('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !substituted) {
      out += currentLanguage_;
      substituted = true;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  if (out.size() > kPathBufferSize - 1) out.resize(kPathBufferSize - 1);
  return out;
}

}  // namespace zov::game::app
