#pragma once
// An App without contexts for the menu services: the menu files of the fixtures in memory, a
// recording game sound, the host save folder in a temporary directory, the test font, and
// the real error overlay and memory-card manager.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorOverlay.h"
#include "app/HostSaveStorage.h"
#include "app/MemcardManager.h"
#include "hud/Font.h"
#include "scene/NiSourceTexture.h"
#include "shell/App.h"
#include "tests/fixtures/FontFiles.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/TempDir.h"

namespace zov::game::app::testing {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

// A game copy's files for the exact-name reader below: each under its spelling with '\'
// and with '/', since the menus ask for both.
inline Files FilesOf(const fixtures::TestLevelFiles& copy) {
  Files files;
  for (const auto& [key, entry] : copy.files) {
    std::string slashed = entry.first;
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
    files[entry.first] = entry.second;
    files[slashed] = entry.second;
  }
  return files;
}

struct MenuHost {
  explicit MenuHost(Files filesIn = fixtures::MenuFiles(), ni::NiRenderer* renderer = nullptr,
                    const std::filesystem::path* folderIn = nullptr, SaveFileSystem* disk = nullptr)
      : files(std::move(filesIn)), folder(folderIn != nullptr ? *folderIn : dir.Path()) {
    files["SaveGameIcons/saveimage.xbx"] = Bytes(64, 1);
    files["SaveGameIcons/options_saveimage.xbx"] = Bytes(64, 2);
    files["SaveGameIcons/extras_saveimage.xbx"] = Bytes(64, 3);
    storage = std::make_unique<HostSaveStorage>(folder, disk);
    storage->SetFileReader(Reader());
    Font::Registry().clear();
    Font::LoadDefault(Reader());
    AppServices services;
    services.readFile = Reader();
    services.sound = &sound;
    services.saveStorage = storage.get();
    services.renderer = renderer;
    app = std::make_unique<App>(std::move(services));
    app->Init(nullptr);  // no flow: pads, text database and tick length only
    app->memcardManager = std::make_unique<MemcardManager>(*app);
    app->memcardManager->Init();
    app->errorOverlay = std::make_unique<ErrorOverlay>(*app);
    manager = GetMemcardManager(*app);
    overlay = GetErrorOverlay(*app);
  }
  ~MenuHost() {
    app.reset();
    Font::Registry().clear();
  }

  FileReader Reader() {
    return [this](const std::string& name, Bytes& out) {
      auto it = files.find(name);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
  }
  MemcardManager& Manager() { return *manager; }
  ErrorOverlay& Overlay() { return *overlay; }
  // A fresh storage over the same folder, as the next start would load it.
  std::unique_ptr<HostSaveStorage> Reload() const { return std::make_unique<HostSaveStorage>(folder); }

  Files files;
  fixtures::RecordingGameSound sound;
  fixtures::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<HostSaveStorage> storage;
  std::unique_ptr<App> app;
  MemcardManager* manager = nullptr;
  ErrorOverlay* overlay = nullptr;
};

}  // namespace zov::game::app::testing
