// The memory-card flows over the host save folder, as a sequence: the input seeds the
// folder, then each step presses a button, lets time pass, starts a flow where a menu would,
// turns the disk bad in one of the ways a disk goes bad, or ends the program and starts it
// again over the folder. After every step the folder, loaded afresh, lists only whole saves
// that load, the running program lists what the folder holds (but saves it made and never
// wrote a file to, which live only in the program), and no save the player had is
// gone unless a save of another name took its place.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DiskFileSystem.h"
#include "app/MemcardManager.h"
#include "app/SaveBlock.h"
#include "tests/app/FuzzDisk.h"
#include "tests/app/MemcardFlowHost.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace zov::game::app;
using zov::game::app::testing::FlowHost;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zov::game::app::testing::FuzzDisk;

// The input's bytes in order; zero past its end.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int Pick(int lowest, int highest) { return lowest + Byte() % (highest - lowest + 1); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "save flows: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// What a folder holds, loaded afresh from a copy of it (loading settles unfinished swaps,
// which must not happen behind the running program's back).
struct Stored {
  std::map<std::string, Bytes> saves;  // display name to the bytes of its main file
  std::map<std::string, int> names;    // every name listed, with how often
};

// Fails on a folder that does not load or a save that is not whole.
Stored WholeSaves(const fs::path& folder, const fs::path& scratch) {
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::copy(folder, scratch, fs::copy_options::recursive, ec);
  if (ec) Fail("the save folder could not be copied: " + ec.message());
  HostSaveStorage storage(scratch);
  if (!storage.Loaded()) Fail("the save folder does not load: " + storage.LoadError());
  Stored stored;
  std::map<std::string, Bytes>& saves = stored.saves;
  for (const SaveContainer& container : storage.Containers()) {
    const std::string name = Narrow(container.name);
    ++stored.names[name];
    const char* file = name == "Zentrova Options" ? "options.dat" : name == "Zentrova Extras" ? "unlock.dat" : "zentrova.dat";
    const auto it = container.files.find(file);
    if (it == container.files.end()) Fail("the stored save '" + name + "' has no " + file);
    if (name == "Broken") continue;  // stored damaged on purpose
    const Bytes& bytes = it->second.bytes;
    Bytes payload;
    if (bytes.size() != SaveBlockSize || !VerifySaveBlock(storage, bytes) || !SaveBlockPayload(bytes, payload)) {
      Fail("the stored save '" + name + "' is not whole (" + std::to_string(bytes.size()) + " bytes)");
    }
    if (saves.count(name) != 0) continue;  // two of one name: the game tells them apart by path
    saves[name] = bytes;
  }
  return stored;
}

// The fixtures' menu files, made once: making them is most of a program's start.
const zov::game::app::testing::Files& MenuFiles() {
  static const auto* files = new zov::game::app::testing::Files(zov::fixtures::MenuFiles());
  return *files;
}

// One program over the folder: the flows' host, in the front end or in a level.
struct Program {
  Program(const fs::path& folder, FuzzDisk& disk, bool inGame) : host(&folder, &disk, MenuFiles()) {
    // The in-game save ends on the breakdown screen and names its save by the level.
    host.app->breakdownScreen = std::make_unique<BreakdownScreen>();
    host.app->SetPendingLevel("Level1-1");
    Enter(inGame);
  }
  void Enter(bool game) {
    inGame = game;
    if (game) {
      host.InGame();
    } else {
      host.app->pauseMenu->open = false;
      host.InFrontend();
      MenuMode = 0;
    }
  }
  MemcardManager& M() { return *host.manager; }

  FlowHost host;
  bool inGame = false;
};

class SaveFlowsRun {
 public:
  SaveFlowsRun(const fs::path& folder, const fs::path& scratch) : folder_(folder), scratch_(scratch) {}

  void Run(Input& in) {
    const auto layout = in.Byte();
    program_ = std::make_unique<Program>(folder_, disk_, (layout & 32) != 0);
    FlowHost& seed = program_->host;
    for (int i = 0; i < (layout & 3); ++i) {
      seed.PutGameSave(L"Save " + std::to_wstring(i), "Level=Level1-1\nLives=" + std::to_string(i) + "\n");
    }
    if ((layout & 4) != 0) seed.Put(L"Zentrova Options", "Options.dat", seed.Block(Bytes(76, 0)));
    if ((layout & 8) != 0) seed.Put(L"Zentrova Extras", "Unlock.dat", seed.Block(Bytes(120, 0)));
    if ((layout & 16) != 0) seed.Put(L"Broken", "Zentrova.dat", Bytes(SaveBlockSize, 0x11));
    stored_ = WholeSaves(folder_, scratch_);
    storedAt_ = changes_;
    had_ = stored_.saves;

    for (int step = 0; step < 64 && in.More(); ++step) {
      Step(in);
      RestartIfEnded();
      Check();
    }
    Finish();
    Check();
    program_.reset();
  }

 private:
  void Step(Input& in) {
    FlowHost& host = program_->host;
    MemcardManager& manager = program_->M();
    const int op = in.Pick(0, 10);
    switch (op) {
      case 0: host.PressA(); break;
      case 1: host.PressB(); break;
      case 2: host.Press(zov::input::kPadDpadUp); break;
      case 3: host.PressDown(); break;
      case 4: host.PressLeft(); break;
      case 5: host.Press(zov::input::kPadDpadRight); break;
      case 6: host.Run(in.Pick(1, 240)); return;
      case 7: {
        // Where a menu would start one: only while no flow runs.
        const int flow = in.Pick(0, 6);
        if (manager.active) break;
        switch (flow) {
          case 0:
            if (program_->inGame) manager.StartGameSave();
            break;
          case 1: manager.StartLoad(); break;
          case 2: manager.StartOptionsSave(); break;
          case 3: manager.StartOptionsLoad(); break;
          case 4: manager.StartExtrasLoad(); break;
          case 5: manager.StartBootCheck(); break;
          default: manager.StartConfirm("MEMCARD_037"); break;
        }
        break;
      }
      case 8: {
        const auto mode = static_cast<FuzzDisk::Mode>(in.Pick(0, 5));
        if (!disk_.Dead()) disk_.Set(mode, in.Pick(1, 40));
        return;
      }
      case 9: Restart(program_->inGame); return;
      default:
        if (!manager.active) program_->Enter(!program_->inGame);
        break;
    }
    host.Run(in.Pick(0, 20));
  }

  // A program whose contexts are all done has ended (its frame says so, and the program
  // quits): the player starts it again. The host would tick on with no context, where no
  // menu exists and a flow started there could never run. It comes of a move to the front
  // end after the front end had handed over to a loaded game.
  void RestartIfEnded() {
    if (program_->host.app->current == nullptr) Restart(program_->inGame);
  }

  // The program ends where it stands and starts again over the folder on a sound disk.
  void Restart(bool inGame) {
    program_.reset();
    disk_ = FuzzDisk(&changes_);
    program_ = std::make_unique<Program>(folder_, disk_, inGame);
  }

  // Back on a sound disk, the player leaves whatever flow is open by answering no and
  // going back, and now and then yes.
  void Finish() {
    if (disk_.Dead()) Restart(program_->inGame);
    disk_.Set(FuzzDisk::Mode::kHealthy, 0);
    FlowHost& host = program_->host;
    for (int round = 0; round < 90 && program_->M().active; ++round) {
      if (round % 3 == 2) {
        host.PressA();
      } else {
        host.PressB();
      }
      host.Run(30);
    }
    if (program_->M().active) Fail("a flow the player cannot leave");
  }

  void Check() {
    // Loading the folder is most of a check: it is loaded again only once a change was
    // asked of the disk, since until then it holds what the last load saw.
    const bool reloaded = changes_ != storedAt_;
    if (reloaded) {
      stored_ = WholeSaves(folder_, scratch_);
      storedAt_ = changes_;
    }
    const std::map<std::string, Bytes>& now = stored_.saves;
    int gone = 0, come = 0;
    for (const auto& [name, bytes] : had_) {
      if (now.count(name) != 0) continue;
      if (MemcardManager::IsSettingsSave(std::wstring(name.begin(), name.end()))) Fail("the settings save '" + name + "' is gone");
      ++gone;
    }
    for (const auto& [name, bytes] : now) come += had_.count(name) == 0 ? 1 : 0;
    // An in-game save over a save of another name replaces it; nothing else takes one away.
    if (gone > come) Fail(std::to_string(gone) + " save(s) lost, " + std::to_string(come) + " new");
    if (reloaded) had_ = now;

    // A program that has stopped between flows lists what the folder holds, each save whole.
    HostSaveStorage& storage = *program_->host.storage;
    if (program_->M().active || disk_.Dead() || !storage.Loaded()) return;
    std::map<std::string, int> live;
    for (const SaveContainer& container : storage.Containers()) {
      // A save made whose first write failed (the game says so and leaves it, as on the
      // console's card) holds no file, and the folder gets a save only with its first file.
      if (container.files.empty()) continue;
      ++live[Narrow(container.name)];
    }
    const std::map<std::string, int>& stored = stored_.names;
    if (live != stored) {
      std::string text;
      for (const auto& [name, count] : live) text += " '" + name + "'";
      text += " against the folder's";
      for (const auto& [name, count] : stored) text += " '" + name + "'";
      Fail("the program lists" + text);
    }
  }

  fs::path folder_, scratch_;
  std::uint64_t changes_ = 0;
  FuzzDisk disk_{&changes_};
  std::unique_ptr<Program> program_;
  std::map<std::string, Bytes> had_;
  Stored stored_;            // the folder as last loaded
  std::uint64_t storedAt_ = 0;  // changes_ when it was loaded
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder for every input, emptied before each; in memory where the system has a memory file system: on a disk, ext4 flushes a file's
  // data at each rename over a file and each file cut to nothing, and the run would wait on
  // the disk most of its time.
  static const zov::fixtures::TempDir root = [] {
    zov::fixtures::RemoveHeldFoldersOnSignals();
    return zov::fixtures::TempDir("save-flows", zov::fixtures::MemoryFolder());
  }();
  const fs::path folder = root.Path() / "saves";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  Input in(data, size);
  SaveFlowsRun(folder, root.Path() / "scratch").Run(in);
  return 0;
}
