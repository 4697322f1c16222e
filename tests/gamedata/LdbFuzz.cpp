// Fuzz entry point for the text database: the input is served as every .ldb file.
#include "gamedata/TextDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zov::game::app::TextDatabase;
  const std::vector<std::uint8_t> file(data, data + size);
  TextDatabase database([&file](const std::string&, std::vector<std::uint8_t>& out) {
    out = file;
    return true;
  });
  zov::game::app::TextTable* table = database.Get("menu.ldb");
  database.LoadFromMemory(data, size, "level.ldb");
  database.SetLanguage("german");
  if (table) {
    for (const auto& entry : table->Entries()) {
      database.Lookup(entry.key.c_str(), nullptr);
      database.LookupSound(entry.key.c_str(), table);
    }
  }
  database.Lookup("missing", nullptr);
  database.FormatPath("Sound\\%s\\%d%%.wav");
  return 0;
}
