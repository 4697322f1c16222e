#pragma once
// The App core's headless host with the real memory-card manager, dialog box and save
// panel, the menu files of the fixtures, a scripted pad 0 and the host save folder in a
// temporary directory. The front end, the in-game context, the pause menu and the breakdown
// screen are fakes; the load panels, the front end's main menu and the pause menu's item
// list are the real ones, without scenes.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/FrontendLoadPanel.h"
#include "app/FrontendMainMenu.h"
#include "app/HostSaveStorage.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/SaveBlock.h"
#include "base/GameGlobals.h"
#include "hud/Font.h"
#include "scene/NiSourceTexture.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/fixtures/TempDir.h"
#include "tests/shell/AppTestHost.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app::testing {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

class RealMemcardFlow : public FakeFlow {
 public:
  using FakeFlow::FakeFlow;
  MemcardManagerBase* CreateMemcardManager(App* app) override { return new MemcardManager(*app); }
};

class FakePauseMenu : public PauseMenu {};

struct FlowHost {
  // `menuFiles` lets a host made many times over reuse the fixtures' menu files.
  explicit FlowHost(const std::filesystem::path* folderIn = nullptr, SaveFileSystem* disk = nullptr,
                    Files menuFiles = fixtures::MenuFiles())
      : files(std::move(menuFiles)), folder(folderIn != nullptr ? *folderIn : dir.Path()), flow(&log), sound(&log) {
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
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    app = std::make_unique<App>(std::move(services));
    app->flow = &flow;
    app->Init(nullptr);
    manager = GetMemcardManager(*app);
    frontend = static_cast<FakeFrontend*>(app->frontendContext);
    frontend->mainMenu = &mainMenu;
    frontendPanel = std::make_unique<FrontendLoadPanel>(app.get(), frontend, nullptr);
    frontend->loadPanel = frontendPanel.get();
    auto pause = std::make_unique<FakePauseMenu>();
    pause->list = &pauseList;
    pausePanel = std::make_unique<PauseLoadPanel>(app.get(), pause.get(), nullptr);
    pause->loadPanel = pausePanel.get();
    app->pauseMenu = std::move(pause);
    // The level as the in-game save finds it: with a player, and the progress it carries
    // still pending, which its session writes below the "Level=" line.
    level.session = std::make_unique<Session>(&level.options, &level, nullptr);
    level.level->Player = &player;
    CarryProgress("Lives=3\n");
    MenuMode = 0;
  }
  ~FlowHost() {
    level.level->Player = nullptr;
    frontendPanel.reset();
    pausePanel.reset();
    app.reset();
    Font::Registry().clear();
    MenuMode = 0;
  }

  void CarryProgress(std::string text) { level.level->ProgressText->pending = std::move(text); }

  FileReader Reader() {
    return [this](const std::string& name, Bytes& out) {
      auto it = files.find(name);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
  }

  void InFrontend() { app->current = frontend; }
  // In game, with a level whose session writes the save text.
  void InGame() {
    app->current = app->ingameContext;
    app->ingameContext->loadedLevel = &level;  // the level the in-game context would have loaded
    app->pauseMenu->open = true;
    // The open menu's list has the focus once its fold-in ends, which this pause menu
    // without a scene never runs.
    pauseList.active = true;
    MenuMode = 3;
  }

  // One frame of one tick; the front end's camera move ends at once, and the pause list
  // folds in a tick. The prompt shown is logged whenever it changes.
  void Tick() {
    clock += static_cast<double>(app->ticksPerSecond) / 60.0;
    app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    ++app->frameIndex;
    app->Frame();
    // The owners run their load panels every tick, the pause menu at half speed.
    if (app->current == frontend) frontendPanel->Update(TickLength);
    if (app->current == app->ingameContext) pausePanel->Update(TickLength * 0.5f);
    // The list's fold-out, once started, ends within the tick: the host counts it and stands
    // in for its end.
    if (pauseList.closing) ++pauseFoldOuts;
    pauseList.closing = false;
    const std::u16string& shown = manager->dialog.promptText;
    if (manager->dialog.visible && !shown.empty() && (prompts.empty() || prompts.back() != Narrow(shown))) {
      prompts.push_back(Narrow(shown));
      promptTicks.push_back(ticks);
    }
    ++ticks;
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // Ticks until the manager is idle; false after `limit`.
  bool RunFlow(int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      Tick();
      if (!manager->active) return true;
    }
    return false;
  }
  // Ticks until the current state is `id` and waits for its Update.
  bool RunTo(std::uint32_t id, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      Tick();
      if (manager->current && manager->current->stateId == id && manager->current->phase == FlowState::kUpdate) {
        return true;
      }
    }
    return false;
  }
  // Ticks until a prompt waits for the player.
  bool RunToPrompt(int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      Tick();
      if (dynamic_cast<const DialogState*>(manager->current.get()) != nullptr &&
          manager->current->phase == FlowState::kUpdate) {
        return true;
      }
    }
    return false;
  }
  // The sounds played since the log was cleared.
  std::vector<std::string> Played() const {
    std::vector<std::string> played;
    for (const std::string& entry : log) {
      if (entry.rfind("play ", 0) == 0) played.push_back(entry);
    }
    return played;
  }
  // One press: held for a tick, then released for a tick.
  void Press(std::uint16_t digital, int analog = -1) {
    if (analog >= 0) pad.analog[analog] = 255;
    pad.buttons = digital;
    Tick();
    pad = input::GamepadState{};
    Tick();
  }
  void PressA() { Press(0, input::kPadA); }
  void PressB() { Press(0, input::kPadB); }
  void PressLeft() { Press(input::kPadDpadLeft); }
  void PressDown() { Press(input::kPadDpadDown); }

  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  // A container holding `file` with these exact bytes, stored at once.
  void Put(const std::wstring& container, const std::string& file, const Bytes& bytes) {
    std::string root;
    storage->CreateSaveGame(container, OpenAlways, root);
    const std::uint32_t h = storage->CreateFile(root + file, CreateAlways);
    storage->WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 7);
    storage->CloseHandle(h);
    WriteCompletion done;
    while (storage->PollWriteCompletion(done)) {
    }
  }
  // A signed save block holding `payload`.
  Bytes Block(const Bytes& payload) {
    Bytes block;
    BuildSaveBlock(*storage, payload, block);
    return block;
  }
  void PutGameSave(const std::wstring& name, const std::string& text) {
    Put(name, "Zentrova.dat", Block(Bytes(text.begin(), text.end())));
  }
  std::unique_ptr<HostSaveStorage> Reload() const { return std::make_unique<HostSaveStorage>(folder); }

  Files files;
  fixtures::TempDir dir;
  std::filesystem::path folder;
  Log log;
  RealMemcardFlow flow;
  FakeSound sound;
  input::GamepadState pad{};
  std::unique_ptr<HostSaveStorage> storage;
  std::unique_ptr<App> app;
  MemcardManager* manager = nullptr;
  FakeFrontend* frontend = nullptr;
  FrontendMainMenu mainMenu;
  PauseMenuList pauseList;
  int pauseFoldOuts = 0;
  std::unique_ptr<FrontendLoadPanel> frontendPanel;
  std::unique_ptr<PauseLoadPanel> pausePanel;
  fixtures::StandInPlayer player;
  LoadedLevel level;
  double clock = 0.0;
  int ticks = 0;
  std::vector<std::string> prompts;
  std::vector<int> promptTicks;
};

}  // namespace zov::game::app::testing
