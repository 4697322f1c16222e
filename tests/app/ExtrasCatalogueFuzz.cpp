// The extras catalogue of a damaged or hostile game copy: the first byte picks the build
// (bit 0 NTSC) and the language (bit 1 italian), the rest is "menu/extras/unlock.txt".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/ExtrasCatalogue.h"
#include "gamedata/TextDatabase.h"
#include "shell/App.h"

namespace {

using namespace zov::game::app;

struct Host {
  Host() : app(Services()) { app.textDatabase = std::make_unique<TextDatabase>(); }
  AppServices Services() {
    AppServices services;
    services.readFile = [this](const std::string& name, std::vector<std::uint8_t>& out) {
      if (name != "menu/extras/unlock.txt") return false;
      out = file;
      return true;
    };
    return services;
  }
  std::vector<std::uint8_t> file;
  App app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host* host = new Host;
  if (size < 1) return 0;
  host->app.isNtsc = (data[0] & 1) != 0;
  host->app.textDatabase->SetLanguage((data[0] & 2) != 0 ? "italian" : "English");
  host->file.assign(data + 1, data + size);
  ExtrasCatalogue catalogue;
  catalogue.Load(host->app);
  catalogue.UpdateLocks(host->app);
  for (const auto& section : catalogue.sections) {
    for (const auto& entry : section->entries) {
      if (entry->file.size() > ExtrasCatalogue::kValueLimit || entry->section != section.get()) __builtin_trap();
    }
  }
  catalogue.Release(host->app);
  return 0;
}
