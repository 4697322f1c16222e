// The whole game flow as a walk, on the headless game flow (the real contexts, the flow game
// copy, the real sound engine over SDL's dummy driver, the host save folder): each input is
// one walk from a fresh program, its steps read from the input two bytes at a time. A step
// taps or holds a button as a player does, rests (long enough for the idle fade and the
// attract movie when it asks), decides how the next movie goes (it plays for a while, or it
// fails to open) or ends the one playing, turns the save folder's disk bad as the save-flows
// harness does, or has the running level do what its script does (the player dies, the
// level ends, a cutscene movie starts). The level's own script starts a looping ambience.
//
// After every step the shared things a context takes and must give back are compared with
// what a fresh program holds on the same screen: the menu sounds loaded, the music's gain,
// the paused voices, the dialog box, the front end's idle clock, the pad's consumed and
// locked buttons, MenuMode, the front end's menu, the options page's parts. The fresh
// values are not written here: they are recorded from real fresh programs, which walk the
// reference routes below once per process, on the first stay in each context (a context
// entered for the second time is no longer fresh). Beside them, rules that need no
// reference: a paused voice is listed once, a looping voice a level started ends with the
// level, the dialog box shows only while a flow runs, nothing waits on a movie that does
// not play.
//
// GAME_FLOW_TRACE=1 prints each step, the screen it ends on, and the references recorded.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/AttractContext.h"
#include "app/BreakdownScreen.h"
#include "app/FrontendExtrasList.h"
#include "app/FrontendLoadPanel.h"
#include "app/FrontendMainMenu.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FlowState.h"
#include "app/FlowStateIds.h"
#include "app/FrontendSceneContext.h"
#include "app/GameFlow.h"
#include "app/HostSaveStorage.h"
#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/MusicList.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "app/SaveBlock.h"
#include "app/ThumbGrid.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "hud/Font.h"
#include "movies/MoviePlayer.h"
#include "scene/NiSourceTexture.h"
#include "shell/App.h"
#include "shell/GamepadState.h"
#include "shell/Pad.h"
#include "tests/app/FuzzDisk.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TempDir.h"
#include "world/Intermission.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace {

using namespace zov::game::app;
using zov::game::app::testing::FuzzDisk;
namespace fs = std::filesystem;
namespace input = zov::input;

// A walk's time is its cost: most of it goes to idle ticks. Two minutes of play hold a
// level's load and a few screens of it, or two trips to the attract movie.
constexpr int kWalkTicks = 7200;  // ticks of a walk's steps
constexpr int kWalkSteps = 48;
constexpr int kWalkLongRests = 2;  // a third trip to the attract movie finds nothing the second did not
// A rest brings no input, so its frames may hold several ticks, as a host drawing at twelve
// frames a second has them (the App catches up at most six a frame): the ticks stay the
// same, the draws between them are fewer. A rest does this only on the front end's started
// menus, whose draw only animates the backdrop: loads go a step a frame, and other screens
// (the death screen's picture, a level) move on in their draw.
constexpr int kRestTicksPerFrame = 5;

[[noreturn]] void Fail(const std::string& what, const std::string& where) {
  std::fprintf(stderr, "game flow: %s; on '%s'\n", what.c_str(), where.c_str());
  std::fflush(stderr);
  std::abort();
}

const bool kTrace = std::getenv("GAME_FLOW_TRACE") != nullptr;

// How the walk wants the next movie to go. The headless flow has no device to show a movie
// on, so the App's movie player is this script of one: a movie opens or fails to open as
// the walk said, plays for its ticks and ends, unless a context stops it first (a skip).
struct MovieScript {
  bool opens = true;
  int ticks = 90;
  // The walk's ticks so far: a movie plays for a time, however many frames show it.
  int now = 0;
  // The last movie asked for did not open: the game sound stays paused then, until a movie
  // that plays ends.
  bool failed = false;
};

class WalkMovie : public MoviePlayer {
 public:
  explicit WalkMovie(MovieScript& script) : script_(script) {}
  bool AcquireDevice() override { return true; }
  bool Open(const char*) override {
    script_.failed = !script_.opens;
    if (!script_.opens) return false;
    end_ = script_.now + script_.ticks;
    finished = false;
    return true;
  }
  void Update() override {
    if (!finished && script_.now >= end_) finished = true;
  }
  void End() { finished = true; }

 private:
  MovieScript& script_;
  int end_ = 0;
};

class WalkFlow : public GameFlow {
 public:
  MoviePlayer* CreateMoviePlayer(App*, zov::platform::MovieService*) override { return new WalkMovie(script); }
  MovieScript script;
};

// What the process makes once: the flow game copy and the SDL audio subsystem.
struct Shared {
  Shared() {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    reader = copy.MakeReader();
  }
  // The level starts its own looping ambience, a voice that must end with the level, and
  // the menus' sounds last long enough for the next press to come while one sounds.
  zov::fixtures::TestLevelFiles copy = zov::fixtures::WriteFlowGameCopy([] {
    zov::fixtures::FlowGameCopyOptions options;
    options.levelLoop = true;
    options.quarterSecondMenuSounds = true;
    return options;
  }());
  zov::fixtures::TestLevelFiles::Reader reader;
  // Held for the whole process (the set-up is never freed): removed at its exit, or by the
  // next run after a crash.
  zov::fixtures::TempDir root{"game-flow", zov::fixtures::MemoryFolder()};
};

// What the save folder holds before the program starts, by the bits of the input's first
// byte (bit 0 chooses the intro).
enum Layout : std::uint8_t { kFullIntro = 1, kGameSave = 2, kOptionsSave = 4, kExtrasSave = 8, kDamagedExtras = 16 };

void SeedFolder(const fs::path& saves, const zov::fixtures::TestLevelFiles::Reader& reader, std::uint8_t layout) {
  HostSaveStorage storage(saves);
  storage.SetFileReader(reader);
  auto put = [&storage](const std::wstring& container, const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::string root;
    storage.CreateSaveGame(container, OpenAlways, root);
    const std::uint32_t h = storage.CreateFile(root + file, CreateAlways);
    storage.WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 7);
    storage.CloseHandle(h);
    WriteCompletion done;
    while (storage.PollWriteCompletion(done)) {
    }
  };
  auto block = [&storage](const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out;
    BuildSaveBlock(storage, payload, out);
    return out;
  };
  if ((layout & kGameSave) != 0) {
    const std::string text = "Level=Level1-1\nLives=3\n";
    put(L"Save 0", "Zentrova.dat", block(std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  if ((layout & kOptionsSave) != 0) put(L"Zentrova Options", "Options.dat", block(std::vector<std::uint8_t>(76, 0)));
  if ((layout & kExtrasSave) != 0) {
    put(L"Zentrova Extras", "Unlock.dat", block(std::vector<std::uint8_t>(120, 0)));
  } else if ((layout & kDamagedExtras) != 0) {
    put(L"Zentrova Extras", "Unlock.dat", std::vector<std::uint8_t>(SaveBlockSize, 0x11));
  }
}

// One fresh program over a save folder laid out as the walk asks.
struct Program {
  Program(Shared& shared, std::uint8_t layout) : saves(shared.root / "saves") {
    std::error_code ec;
    fs::remove_all(saves, ec);
    fs::create_directories(saves, ec);
    SeedFolder(saves, shared.reader, layout);
    const bool fullIntro = (layout & kFullIntro) != 0;
    backend = std::make_unique<zov::platform::SdlSoundBackend>(zov::platform::SdlBackendConfig{0, 1});
    if (!backend->InitAudio()) Fail(std::string("no audio: ") + SDL_GetError(), "start");
    sound = std::make_unique<zov::sound::XboxSound>(backend.get(), shared.reader);
    zov::game::Font::Registry().clear();
    zov::game::Font::LoadDefault(shared.reader);
    storage = std::make_unique<HostSaveStorage>(saves, &disk);
    storage->SetFileReader(shared.reader);
    AppServices services;
    services.readFile = shared.reader;
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    services.sound = sound.get();
    services.saveStorage = storage.get();
    services.timerFrequency = 1000000;
    app = std::make_unique<App>(std::move(services));
    // The intro's screens and movies take twelve seconds; most walks begin where they end.
    flow.skipIntroScreens = !fullIntro;
    app->flow = &flow;
    if (!app->Init(nullptr)) Fail("the program does not start", "start");
  }
  ~Program() {
    app.reset();
    zov::game::Font::Registry().clear();
    storage.reset();
    sound.reset();
    backend.reset();
  }

  fs::path saves;
  FuzzDisk disk;
  std::unique_ptr<zov::platform::SdlSoundBackend> backend;
  std::unique_ptr<zov::sound::XboxSound> sound;
  std::unique_ptr<HostSaveStorage> storage;
  WalkFlow flow;
  input::GamepadState pad{};
  double clock = 0.0;
  std::unique_ptr<App> app;
};

// What a screen holds of the shared things, as the checks compare it.
struct Snapshot {
  std::set<std::string> sounds;  // the menu sounds loaded, by owner and role
  float musicGain = 0.0f;
  float musicVolume = 0.0f;
  bool pausedEmpty = true;
  bool idleHeld = false;
  int menuMode = 0;
  int currentMenu = -1;  // the front end's; -1 elsewhere
  std::uint32_t consumed = 0, locks = 0;
  int optionsParts = -1;  // the bound parts of the options page shown; -1 when none is
};

// The reference: each screen as a fresh program first showed it.
std::map<std::string, Snapshot>& References() {
  static auto* references = new std::map<std::string, Snapshot>;
  return *references;
}

FrontendSceneContext* Frontend(App& app) {
  return app.current == app.frontendContext ? dynamic_cast<FrontendSceneContext*>(app.frontendContext) : nullptr;
}

bool MoviePlaying(const App& app) { return app.moviePlayer && !app.moviePlayer->finished; }

zov::game::Session* PlayableSession(App& app) {
  zov::game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  zov::game::Session* session = level != nullptr ? level->GetSession() : nullptr;
  return session != nullptr && session->IsPlayable() ? session : nullptr;
}

bool Moving(const PanelBase* panel) { return panel != nullptr && (panel->appearing || panel->disappearing); }

// The screen shown, from what is on it; "+busy" marks a screen between two (a fold or a
// camera move runs), where the menus' own state is not compared.
std::string ScreenKey(App& app) {
  std::string key = app.current != nullptr ? app.current->name : "-";
  bool busy = false;
  if (MoviePlaying(app)) key += "/movie";
  if (FrontendSceneContext* fe = Frontend(app)) {
    if (fe->loading) {
      key += "/loading";
    } else if (!fe->started) {
      key += "/unstarted";
    } else {
      if (fe->ownMainMenu && fe->ownMainMenu->active) key += "/main";
      if (fe->extrasList && fe->extrasList->active) key += "/extras";
      if (fe->extrasList && (fe->extrasList->opening || fe->extrasList->closing)) busy = true;
      if (fe->thumbGrid && fe->thumbGrid->visible) key += "/grid";
      if (fe->musicList && fe->musicList->visible) key += "/tracks";
      if (fe->optionsPanel && fe->optionsPanel->active) key += "/options";
      if (fe->ownLoadPanel && fe->ownLoadPanel->active) key += "/load";
      busy = busy || fe->cameraMoving || Moving(fe->optionsPanel.get()) || Moving(fe->ownLoadPanel.get());
    }
  }
  if (app.current == app.ingameContext) {
    key += PlayableSession(app) != nullptr ? "/play" : "/loading";
    // The tick between the end-of-level screen's quit and the level's leave: the screen has
    // closed, its sounds and the paused voices go with the level, and no press is taken.
    if (const auto* ingame = dynamic_cast<const IngameContext*>(app.current); ingame != nullptr && ingame->leave) {
      key += "/leaving";
    }
    if (app.intermission.running) key += "/intermission";
    if (app.pauseMenu && app.pauseMenu->open) {
      key += "/pause";
      const PauseMenu& pause = *app.pauseMenu;
      if (pause.list != nullptr && pause.list->active) key += "/list";
      if (pause.optionsPanel != nullptr && pause.optionsPanel->active) key += "/options";
      if (pause.loadPanel != nullptr && pause.loadPanel->active) key += "/load";
      busy = busy || pause.fadingIn || pause.fadingOut || Moving(pause.optionsPanel) || Moving(pause.loadPanel) ||
             (pause.list != nullptr && (pause.list->opening || pause.list->closing));
    }
    if (app.breakdownScreen && app.breakdownScreen->visible) key += "/breakdown";
  }
  if (MemcardManager* manager = GetMemcardManager(app); manager != nullptr && manager->active) {
    key += manager->dialog.visible ? "/prompt" : "/flow";
    busy = busy || !manager->dialog.IsIdle() || manager->dialog.opening;
  }
  return busy ? key + "+busy" : key;
}

// The menu sounds that exist now, by owner and role, with their handles.
std::vector<std::pair<std::string, zov::sound::GameSound::SampleHandle>> MenuSounds(App& app) {
  std::vector<std::pair<std::string, zov::sound::GameSound::SampleHandle>> out;
  if (MemcardManager* m = GetMemcardManager(app)) {
    out.insert(out.end(), {{"box open", m->dialogOpenSound}, {"box close", m->dialogCloseSound},
                           {"box scroll", m->dialog.scrollSound}, {"box limit", m->dialog.limitSound},
                           {"box select", m->dialog.selectSound}, {"save panel scroll", m->savePanel.scrollSound},
                           {"save panel limit", m->savePanel.limitSound},
                           {"save panel select", m->savePanel.selectSound}});
  }
  if (app.pauseMenu && app.pauseMenu->list != nullptr) {
    const PauseMenuList& l = *app.pauseMenu->list;
    out.insert(out.end(), {{"pause scroll", l.scrollSound}, {"pause select", l.selectSound},
                           {"pause fold up", l.foldUpSound}, {"pause limit", l.limitSound},
                           {"pause fold down", l.foldDownSound}});
  }
  if (app.pauseMenu && app.pauseMenu->optionsPanel != nullptr) {
    const OptionsPanel& o = *app.pauseMenu->optionsPanel;
    out.insert(out.end(), {{"pause options scroll", o.scrollSound}, {"pause options select", o.selectSound}});
  }
  if (FrontendSceneContext* fe = Frontend(app)) {
    if (fe->ownMainMenu) {
      out.insert(out.end(), {{"main scroll", fe->ownMainMenu->scrollSound},
                             {"main select", fe->ownMainMenu->selectSound},
                             {"main go to", fe->ownMainMenu->goToSound}});
    }
    if (fe->extrasList) {
      out.insert(out.end(), {{"extras go to", fe->extrasList->goToSound},
                             {"extras go back", fe->extrasList->goBackSound},
                             {"extras scroll", fe->extrasList->scrollSound}});
    }
    if (fe->optionsPanel) {
      out.insert(out.end(), {{"options scroll", fe->optionsPanel->scrollSound},
                             {"options select", fe->optionsPanel->selectSound},
                             {"options fold in", fe->optionsPanel->foldInSound}});
    }
    if (fe->ownLoadPanel) out.emplace_back("load fold in", fe->ownLoadPanel->foldInSound);
  }
  return out;
}

int OptionsParts(const OptionsPanel& panel) {
  int parts = panel.screenCamera ? 1 : 0;
  for (const auto& slider : panel.sliders) parts += slider ? 1 : 0;
  for (const auto& item : panel.items) parts += item ? 1 : 0;
  parts += panel.vibrationSwitch ? 1 : 0;
  parts += panel.secondSwitch ? 1 : 0;
  return parts;
}

Snapshot Take(App& app, zov::sound::XboxSound& sound) {
  Snapshot s;
  for (const auto& [role, handle] : MenuSounds(app)) {
    if (handle != 0 && sound.IsLoaded(handle)) s.sounds.insert(role);
  }
  s.musicGain = sound.GetCategoryVolume(zov::sound::GameSound::kMusic);
  s.musicVolume = app.musicVolume;
  s.pausedEmpty = sound.Engine().PausedIds().empty();
  FrontendSceneContext* fe = Frontend(app);
  s.idleHeld = fe != nullptr && fe->idleSuspended;
  s.menuMode = MenuMode;
  s.currentMenu = fe != nullptr ? static_cast<int>(fe->currentMenu) : -1;
  if (const input::Pad* pad = app.pads[0].get()) {
    for (unsigned i = 0; i < input::kPadButtonCount; ++i) {
      if (pad->buttons[i].consumed != 0) s.consumed |= 1u << i;
      if (pad->buttons[i].lockCount != 0) s.locks |= 1u << i;
    }
  }
  if (fe != nullptr && fe->optionsPanel && fe->optionsPanel->active) s.optionsParts = OptionsParts(*fe->optionsPanel);
  if (app.current == app.ingameContext && app.pauseMenu && app.pauseMenu->open && app.pauseMenu->optionsPanel &&
      app.pauseMenu->optionsPanel->active) {
    s.optionsParts = OptionsParts(*app.pauseMenu->optionsPanel);
  }
  return s;
}

std::string Names(const std::set<std::string>& roles) {
  std::string text;
  for (const std::string& role : roles) text += (text.empty() ? "" : ", ") + role;
  return text;
}

// One walk of one fresh program. `record` makes it a reference walk: the screens of each
// context's first stay become the fresh program's values.
class Walk {
 public:
  Walk(Shared& shared, std::uint8_t layout, bool record) : program_(shared, layout), record_(record) {
    Visit();
  }

  void Run(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    for (int step = 0; step < kWalkSteps && pos + 1 < size && ticks_ < kWalkTicks && !ended_; ++step) {
      const std::uint8_t op = data[pos], arg = data[pos + 1];
      pos += 2;
      Step(op, arg);
      if (ended_) break;
      Check();
    }
  }

 private:
  App& A() { return *program_.app; }

  // One frame of one tick, as the host runs it.
  void Tick() { Frame(1); }
  // One frame of `ticks` ticks (at most kRestTicksPerFrame).
  void Frame(int ticks) {
    if (ended_) return;
    program_.clock += ticks * 1000000.0 / 60.0;
    A().elapsed = static_cast<std::int64_t>(program_.clock + 0.5);
    ++A().frameIndex;
    ticks_ += ticks;
    program_.flow.script.now = ticks_;
    const bool dashboardChosen = DashboardChosen();
    if (!A().Frame()) {
      // Every context done: the program has ended, which a walk may do (the front end
      // left for a level that cannot load, say); nothing is left to check.
      ended_ = true;
      return;
    }
    if (dashboardChosen && !DashboardChosen()) {
      // The card-space prompt at start-up was answered with its first choice: the console
      // leaves the game for its dashboard there, and the flow ends without giving back what
      // it took (the idle time). Nothing of the game is left to check.
      ended_ = true;
      return;
    }
    Visit();
  }
  void Ticks(int n) {
    for (int i = 0; i < n && !ended_; ++i) Tick();
  }
  // The start-up card-space prompt shows with its first choice, the console's dashboard.
  bool DashboardChosen() {
    const MemcardManager* manager = GetMemcardManager(A());
    return manager != nullptr && manager->current != nullptr && manager->current->stateId == kBInsufficientSpace &&
           manager->dialog.selection == DialogMenu::kYes;
  }
  void Rest(int n) {
    while (n > 0 && !ended_) {
      const int ticks = MenusIdle() ? std::min(n, kRestTicksPerFrame) : 1;
      Frame(ticks);
      n -= ticks;
    }
  }
  bool MenusIdle() {
    const FrontendSceneContext* fe = Frontend(A());
    return fe != nullptr && fe->started && !fe->loading && A().streamService.IsIdle();
  }

  void Visit() {
    if (A().current == lastContext_) return;
    lastContext_ = A().current;
    if (lastContext_ != nullptr) ++visits_[lastContext_];
  }

  void Tap(std::uint16_t bits, int analog, int idle) {
    Press(bits, analog);
    Tick();
    Release();
    Ticks(idle);
  }
  void Press(std::uint16_t bits, int analog) {
    program_.pad.buttons = bits;
    if (analog >= 0) program_.pad.analog[analog] = 255;
  }
  void Release() { program_.pad = input::GamepadState{}; }

  void Step(std::uint8_t op, std::uint8_t arg) {
    static constexpr std::uint16_t kBits[] = {0, 0, input::kPadStart, input::kPadDpadUp, input::kPadDpadDown,
                                              input::kPadDpadLeft, input::kPadDpadRight, input::kPadBack};
    static constexpr int kAnalog[] = {input::kPadA, input::kPadB, -1, -1, -1, -1, -1, -1};
    static constexpr float kLongRests[] = {56.5f, 57.5f, 58.5f, 59.0f, 59.5f, 60.2f, 61.0f, 64.0f};
    const int kind = op % 13;
    std::string what;
    switch (kind) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: {
        // A tap, then the screen's answer.
        Tap(kBits[kind], kAnalog[kind], 1 + arg % 60);
        what = "tap " + std::to_string(kind) + ", " + std::to_string(1 + arg % 60);
        break;
      }
      case 7: {
        // A hold: a direction held scrolls, a button held is one press.
        const int b = arg & 7;
        const int ticks = 5 + (arg >> 3) * 4;
        Press(kBits[b], kAnalog[b]);
        Ticks(ticks);
        Release();
        Tick();
        what = "hold " + std::to_string(b) + " for " + std::to_string(ticks);
        break;
      }
      case 8:
        Rest(1 + arg * 4);
        what = "rest " + std::to_string(1 + arg * 4);
        break;
      case 9: {
        // Long enough for the idle fade and the attract movie, where the front end's idle
        // time runs toward them: nothing else in the program waits a minute. Elsewhere, and
        // past the walk's share, a short rest.
        FrontendSceneContext* fe = Frontend(A());
        const bool idleRuns = fe != nullptr && fe->started && !fe->loading && !fe->idleSuspended && !MoviePlaying(A());
        if (!idleRuns || ++longRests_ > kWalkLongRests) {
          Rest(1 + arg % 60);
          what = "rest " + std::to_string(1 + arg % 60);
          break;
        }
        const int ticks = static_cast<int>(kLongRests[arg % 8] * 60.0f);
        Rest(ticks);
        what = "long rest " + std::to_string(ticks);
        break;
      }
      case 10: {
        MovieScript& movie = program_.flow.script;
        if (arg == 255) {
          if (auto* playing = dynamic_cast<WalkMovie*>(A().moviePlayer.get())) playing->End();
          what = "the movie ends";
        } else {
          movie.opens = (arg & 1) != 0;
          movie.ticks = 1 + (arg >> 1) * 4;
          what = movie.opens ? "movies play " + std::to_string(movie.ticks) : "movies fail to open";
        }
        Tick();
        break;
      }
      case 11: {
        const auto mode = static_cast<FuzzDisk::Mode>(arg % 6);
        if (!program_.disk.Dead()) program_.disk.Set(mode, 1 + (arg >> 3) % 40);
        what = "disk " + std::to_string(arg % 6);
        Tick();
        break;
      }
      default:
        what = LevelEvent(arg);
        Tick();
        break;
    }
    if (kTrace) std::printf("  %5d %-28s -> %s\n", ticks_, what.c_str(), ScreenKey(A()).c_str());
  }

  // What a level's script does: the player dies, the level ends, a cutscene movie starts.
  std::string LevelEvent(std::uint8_t arg) {
    zov::game::LoadedLevel* level = A().GetCurrentLoadedLevel();
    if (PlayableSession(A()) == nullptr || level == nullptr || A().current != A().ingameContext) return "no level";
    // The script runs only while the level plays: not under the pause menu, a cutscene or
    // the end-of-level screen.
    if (A().pauseMenu && A().pauseMenu->open) return "level paused";
    if (A().intermission.running || (A().breakdownScreen && A().breakdownScreen->visible)) return "script held";
    zov::game::LevelData* data = level->GetLevelData();
    switch (arg % 3) {
      case 0:
        if (data->SwitchContextCallback) data->SwitchContextCallback("Death");
        return "the player dies";
      case 1:
        if (data->LevelFinishedCallback) data->LevelFinishedCallback("Level1-1", 60 + arg);
        return "the level ends";
      default:
        if (data->IntermissionRef == nullptr || data->IntermissionRef->running) return "a cutscene runs";
        data->IntermissionRef->Prepare("cutscene.avi");
        data->IntermissionRef->Start();
        return "a cutscene starts";
    }
  }

  void Check() {
    App& app = A();
    if (record_) {
      Record();
      return;
    }
    zov::sound::XboxSound& sound = *program_.sound;
    const std::string key = ScreenKey(app);
    const Snapshot now = Take(app, sound);
    const bool busy = key.find("+busy") != std::string::npos;

    // The paused voices: each once.
    std::vector<std::uint32_t> paused = sound.Engine().PausedIds();
    std::sort(paused.begin(), paused.end());
    if (std::adjacent_find(paused.begin(), paused.end()) != paused.end()) {
      Fail("a voice is listed paused twice (" + std::to_string(paused.size()) + " ids)", key);
    }
    // A looping voice a level started ends with the level: the loops that play while the
    // level runs (no menu over it) are the level's.
    if (app.current == app.ingameContext && PlayableSession(app) != nullptr && !app.intermission.running &&
        !(app.pauseMenu && app.pauseMenu->open) && !(app.breakdownScreen && app.breakdownScreen->visible)) {
      for (const zov::sound::SoundVoice* voice : sound.Engine().Voices()) {
        if (voice->loop != 0 && voice->finished == 0 && voice->paused == 0) levelLoops_.insert(voice->id);
      }
    }
    if (app.current != app.ingameContext) {
      for (std::uint32_t id : levelLoops_) {
        const zov::sound::SoundVoice* voice = sound.Engine().FindVoice(id);
        if (voice != nullptr && voice->finished == 0) {
          Fail(std::string("a loop the level started is still ") + (voice->paused != 0 ? "paused" : "playing") +
                   " after the level was left",
               key);
        }
      }
    } else if (app.GetCurrentLoadedLevel() == nullptr || PlayableSession(app) == nullptr) {
      // A level loading again unloaded the last one's sounds.
      levelLoops_.clear();
    }
    // The dialog box: only while a flow runs, the pause menu asks whether to quit or the
    // end-of-level screen asks to confirm a choice (a box folding away is not shown).
    if (MemcardManager* manager = GetMemcardManager(app);
        manager != nullptr && manager->dialog.visible && manager->dialog.IsIdle()) {
      const bool quitQuestion = app.current == app.ingameContext && app.pauseMenu && app.pauseMenu->open &&
                                app.pauseMenu->list != nullptr && app.pauseMenu->list->quitState != PauseMenuList::kNoQuestion;
      const bool confirmation = app.breakdownScreen && app.breakdownScreen->visible &&
                                app.breakdownScreen->confirm != BreakdownScreen::kNoConfirm;
      if (!quitQuestion && !confirmation && (!manager->active || (manager->current == nullptr && manager->pending == nullptr))) {
        Fail("the dialog box is shown with no flow running", key);
      }
    }
    // Nothing waits on a movie that does not play.
    if (app.current == app.attractContext && !MoviePlaying(app)) Fail("the attract mode waits on no movie", key);
    if (FrontendSceneContext* fe = Frontend(app); fe != nullptr && fe->thumbGrid && fe->thumbGrid->movie &&
                                                 !MoviePlaying(app)) {
      Fail("the extras grid waits on no movie", key);
    }
    // A menu shown has its sounds.
    for (const auto& [role, handle] : MenuSounds(app)) {
      const bool shown = (role.rfind("pause options", 0) == 0 && key.find("/pause/options") != std::string::npos) ||
                         (role.rfind("pause ", 0) == 0 && role.rfind("pause options", 0) != 0 &&
                          key.find("/pause/list") != std::string::npos) ||
                         (role.rfind("box", 0) == 0 && key.find("/prompt") != std::string::npos);
      if (shown && !(handle != 0 && sound.IsLoaded(handle))) Fail("the menu shown has no sound '" + role + "'", key);
    }

    // The fresh program's values.
    std::map<std::string, Snapshot>& refs = References();
    auto found = refs.find(key);
    if (found == refs.end()) return;
    const Snapshot& ref = found->second;

    std::set<std::string> missing;
    std::set_difference(ref.sounds.begin(), ref.sounds.end(), now.sounds.begin(), now.sounds.end(),
                        std::inserter(missing, missing.end()));
    // Only the sounds of owners that exist now and of menus that can open on this screen; an
    // owner not made yet loads its own. The pause menu opens only in a level that plays (a
    // level's load unloads every sound and gives the pause menu its own back partway), and the
    // box and the save panel load theirs as their flow starts (the check of a shown menu above
    // holds them to it).
    std::set<std::string> existing;
    for (const auto& [role, handle] : MenuSounds(app)) existing.insert(role);
    const bool levelPlays = key.rfind("Ingame/play", 0) == 0;
    const auto loadsOnOpen = [&](const std::string& role) {
      return (role.rfind("pause", 0) == 0 && !levelPlays) || role.rfind("box", 0) == 0 ||
             role.rfind("save panel", 0) == 0;
    };
    for (auto it = missing.begin(); it != missing.end();) {
      it = existing.count(*it) != 0 && !loadsOnOpen(*it) ? std::next(it) : missing.erase(it);
    }
    if (!missing.empty()) Fail("menu sounds unloaded that a fresh program has here: " + Names(missing), key);

    FrontendSceneContext* fe = Frontend(app);
    const bool fadeRunning = fe != nullptr && !fe->idleSuspended &&
                             fe->idleSeconds > FrontendSceneContext::kIdleFadeSeconds;
    if (!fadeRunning && now.musicGain != now.musicVolume &&
        !(now.musicGain == ref.musicGain && now.musicVolume == ref.musicVolume)) {
      Fail("the music's gain is " + std::to_string(now.musicGain) + " with the options' " +
               std::to_string(now.musicVolume) + " (a fresh program: " + std::to_string(ref.musicGain) + " with " +
               std::to_string(ref.musicVolume) + ")",
           key);
    }
    if (ref.pausedEmpty && !now.pausedEmpty && !program_.flow.script.failed) {
      Fail(std::to_string(sound.Engine().PausedIds().size()) + " voice(s) paused where a fresh program has none", key);
    }
    if (!busy && now.optionsParts >= 0) {
      // The options page has what a fresh program's has on this screen, and wherever it shows
      // at least what the front end's fresh one has: a page bound to nothing is dead.
      auto options = refs.find("Frontend/options");
      const int least = options != refs.end() ? options->second.optionsParts : -1;
      if (ref.optionsParts >= 0 && now.optionsParts != ref.optionsParts) {
        Fail("the options page has " + std::to_string(now.optionsParts) + " parts bound, a fresh one " +
                 std::to_string(ref.optionsParts),
             key);
      }
      if (least >= 0 && now.optionsParts < least) {
        Fail("the options page has " + std::to_string(now.optionsParts) + " parts bound, the front end's fresh one " +
                 std::to_string(least),
             key);
      }
    }
    if (busy) return;
    if (now.idleHeld != ref.idleHeld) {
      Fail(std::string("the idle time ") + (now.idleHeld ? "is held" : "runs") + " where a fresh program's " +
               (ref.idleHeld ? "is held" : "runs"),
           key);
    }
    // MenuMode marks the menu that owns the input where one is shown; in play it keeps the
    // last menu's value, as in a fresh program.
    const bool menuShown = app.current == app.frontendContext || key.find("/pause/") != std::string::npos;
    if (menuShown && now.menuMode != ref.menuMode) {
      Fail("MenuMode " + std::to_string(now.menuMode) + ", a fresh program's " + std::to_string(ref.menuMode), key);
    }
    if (now.currentMenu != ref.currentMenu) {
      Fail("the front end's menu is " + std::to_string(now.currentMenu) + ", a fresh program's " +
               std::to_string(ref.currentMenu),
           key);
    }
    if (now.consumed != ref.consumed || now.locks != ref.locks) {
      Fail("the pad's consumed/locked buttons " + std::to_string(now.consumed) + "/" + std::to_string(now.locks) +
               ", a fresh program's " + std::to_string(ref.consumed) + "/" + std::to_string(ref.locks),
           key);
    }
  }

  // A reference walk records the screens of each context's first stay, and checks nothing.
  void Record() {
    App& app = A();
    if (app.current == nullptr || visits_[app.current] != 1) return;
    const std::string key = ScreenKey(app);
    if (References().count(key) != 0) return;
    References()[key] = Take(app, *program_.sound);
    if (kTrace) std::printf("  reference '%s'\n", key.c_str());
  }

  Program program_;
  bool record_;
  bool ended_ = false;
  int ticks_ = 0;
  int longRests_ = 0;
  Context* lastContext_ = nullptr;
  std::map<const Context*, int> visits_;
  std::set<std::uint32_t> levelLoops_;
};

// The reference routes, in the walks' own steps (two bytes each): a fresh program each,
// down the roads a new player takes. Their screens on each context's first stay are the
// fresh values every walk is compared with.
enum Op : std::uint8_t { kA = 0, kB = 1, kStart = 2, kUp = 3, kDown = 4, kLeft = 5, kRight = 6, kHold = 7, kRest = 8,
                         kLongRest = 9, kMovie = 10, kDisk = 11, kLevel = 12 };
const std::vector<std::vector<std::uint8_t>>& Routes() {
  static const std::vector<std::vector<std::uint8_t>> routes = {
      // The front end's menus, panels and extras, then the attract movie.
      {kRest, 60, kB, 40, kB, 40, kDown, 40, kA, 59, kRest, 20, kB, 59, kRest, 40, kDown, 30, kA, 59, kRest, 40, kA,
       59, kRest, 40, kDown, 30, kA, 59, kRest, 30, kA, 59, kRest, 60, kB, 59, kRest, 30, kDown, 30, kA, 59, kRest, 60,
       kB, 59, kRest, 30, kB, 59, kRest, 40, kLongRest, 6},
      // A new game: the level, the pause menu and its pages.
      {kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 200, kRest, 200, kRest, 50, kStart, 59, kDown, 30, kA, 59, kRest, 20,
       kB, 59, kRest, 20, kDown, 30, kA, 59, kRest, 40, kA, 59, kRest, 40, kDown, 30, kA, 59, kRest, 40},
      // A new game played to its end: the end-of-level screen and its choices.
      {kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 200, kRest, 200, kRest, 50, kLevel, 1, kRest, 150, kDown, 30, kRest,
       30, kDown, 30, kA, 59, kRest, 60},
      // A new game and a death.
      {kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 200, kRest, 200, kRest, 50, kLevel, 0, kRest, 50, kRest, 100},
      // The full intro, its movies playing.
      {kMovie, 61, kRest, 250, kRest, 250, kRest, 250},
  };
  return routes;
}

void RecordReferences(Shared& shared) {
  for (std::size_t i = 0; i < Routes().size(); ++i) {
    if (kTrace) std::printf("reference route %zu\n", i);
    const std::vector<std::uint8_t>& route = Routes()[i];
    Walk walk(shared, i + 1 == Routes().size() ? kFullIntro : 0, true);
    walk.Run(route.data(), route.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Shared* shared = [] {
    if (kTrace) std::setvbuf(stdout, nullptr, _IONBF, 0);
    auto* made = new Shared;
    RecordReferences(*made);
    return made;
  }();
  if (kTrace) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("walk of %zu bytes\n", size);
  }
  // The first byte: the whole intro or the front end at once, and the saves there are.
  Walk walk(*shared, size > 0 ? data[0] : 0, false);
  if (size > 1) walk.Run(data + 1, size - 1);
  return 0;
}
