// The memory-card manager's loads of a damaged or hostile card: the first byte picks the
// file (options, extras or a game save) and whether the block gets a valid digest, so that
// the payload rules are reached; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/MemcardManager.h"
#include "app/MemorySaveStorage.h"
#include "app/SaveBlock.h"
#include "shell/App.h"
#include "shell/LevelProgress.h"

namespace {

using namespace zov::game::app;

struct Host {
  Host() : app(AppServices{}), manager(app) {}
  App app;
  MemcardManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host* host = new Host;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::vector<std::uint8_t> file(data + 1, data + size);
  MemorySaveStorage storage;
  host->app.services.saveStorage = &storage;
  MemcardManager& manager = host->manager;
  if ((mode & 4) != 0 && file.size() == SaveBlockSize) SignSaveBlock(storage, file);

  static const wchar_t* const kContainers[3] = {L"Zentrova Options", L"Zentrova Extras", L"Game"};
  static const char* const kFiles[3] = {"Options.dat", "Unlock.dat", "Zentrova.dat"};
  const int kind = (mode & 3) % 3;
  std::string root;
  storage.CreateSaveGame(kContainers[kind], OpenAlways, root);
  const std::uint32_t handle = storage.CreateFile(root + kFiles[kind], CreateAlways);
  storage.WriteFile(handle, file.data(), static_cast<std::uint32_t>(file.size()), 1);
  storage.CloseHandle(handle);

  manager.lastReadCorrupt = false;
  if (kind == 0) {
    manager.LoadOptions();
  } else if (kind == 1) {
    LevelProgress records{};
    manager.LoadExtras(records);
  } else {
    std::vector<std::uint8_t> payload;
    if (manager.LoadGameSave(root + kFiles[kind], payload) && payload.size() > SaveBlockMaxPayload) __builtin_trap();
  }
  host->app.services.saveStorage = nullptr;
  return 0;
}
