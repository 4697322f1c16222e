/*
 * Looks up a loaded text table by its name, or finds the one that holds a key; both rely on the
 * upper-case names AddTextDatabase stores.
 */
#include <cstring>
#include <string>

#include "gamedata/TextDatabase.h"
#include "world/LevelData.h"

namespace zov::game {

app::TextTable* LevelData::FindTextDb(const char* name) const {
  // A name of 128 or more characters counts as not found.
  if (name == nullptr || std::strlen(name) > 127) return nullptr;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  auto found = TextDatabases.find(upper);
  return found != TextDatabases.end() ? found->second : nullptr;
}

app::TextTable* LevelData::FindTextDbWithKey(const app::TextDatabase* text, const char* key) const {
  if (key == nullptr) return nullptr;
  // The names' hash buckets: h = h * 33 + c over the bytes taken as signed, in 32-bit
  // wrapping arithmetic, bucket = h mod 37 taken unsigned.
  auto bucketOf = [](const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name) h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h % 37u;
  };
  // Tables are tried bucket by bucket, newest name first within a bucket, and the first with the
  // key wins. "A" hashes to 65, bucket 28, and "B" to bucket 29, so "A" is searched first
  // whichever was loaded first.
  for (std::uint32_t bucket = 0; bucket < 37; ++bucket) {
    for (auto it = TextDatabaseNames.rbegin(); it != TextDatabaseNames.rend(); ++it) {
      if (bucketOf(*it) != bucket) continue;
      auto found = TextDatabases.find(*it);
      if (found == TextDatabases.end() || found->second == nullptr) continue;
      const app::TextEntry* entry =
          text != nullptr ? text->FindEntry(key, found->second) : found->second->FindEntry(key);
      if (entry != nullptr) return found->second;
    }
  }
  return nullptr;
}

}  // namespace zov::game
