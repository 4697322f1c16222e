// A write, copy, creation or deletion of a save, cut short at each of its file operations in
// turn, and the folder loaded again as the next start would load it. One folder may also hold
// the saves of another run of the program, which no failure of this run may touch.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/HostSaveStorage.h"
#include "tests/app/FaultyFileSystem.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace zov::game::app;
using zov::fixtures::TempDir;
using zov::test::FaultyFileSystem;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
// Every save as the folder holds it: id -> display name and files by name.
using Snapshot = std::map<std::string, std::pair<std::wstring, std::map<std::string, Bytes>>>;
using Change = std::function<bool(SaveStorage&)>;

Snapshot Load(const fs::path& root) {
  HostSaveStorage storage(root);
  EXPECT_TRUE(storage.Loaded()) << storage.LoadError();
  Snapshot snapshot;
  for (const SaveContainer& save : storage.Containers()) {
    auto& [name, files] = snapshot[save.id];
    name = save.name;
    for (const auto& [key, entry] : save.files) files[entry.name] = entry.bytes;
    // Not part of the save, but carried along by every store of it.
    const fs::path extra = root / save.id / "extra" / "keep.txt";
    if (fs::exists(extra)) {
      const auto bytes = zov::fixtures::ReadFileBytes(extra);
      files["extra/keep.txt"] = Bytes(bytes.begin(), bytes.end());
    }
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << "left behind: " << entry.path();
  }
  return snapshot;
}

bool Write(SaveStorage& storage, const std::string& path, const Bytes& bytes) {
  const std::uint32_t h = storage.CreateFile(path, CreateAlways);
  return h != InvalidSaveHandle && storage.WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1) &&
         storage.CloseHandle(h);
}

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// Two saves, the first with two files and a sub-folder of its own.
void MakeOldSaves(const fs::path& root) {
  FaultyFileSystem disk;  // fails nothing
  HostSaveStorage storage(root, &disk);
  storage.SetFileReader([](const std::string&, Bytes& out) { return out = Filled(300, 0x11), true; });
  std::string game, other;
  ASSERT_EQ(storage.CreateSaveGame(L"Game", CreateNew, game), 0u);
  ASSERT_TRUE(Write(storage, game + "Zentrova.dat", Filled(4096, 0xA1)));
  ASSERT_TRUE(storage.CopyFile("d:\\SaveGameIcons\\saveimage.xbx", game + "saveimage.xbx"));
  ASSERT_EQ(storage.CreateSaveGame(L"Other", CreateNew, other), 0u);
  ASSERT_TRUE(Write(storage, other + "Zentrova.dat", Filled(4096, 0xB1)));
  zov::fixtures::WriteFile(root / "000000000001" / "extra" / "keep.txt", "kept");
}

struct Scenario {
  const char* what;
  Change change;
  // Run on the loaded storage before the change, without faults; null for none.
  std::function<void(SaveStorage&, const fs::path&)> prepare = nullptr;
};

// Another run of the program on the same folder, started after this one loaded it, stores a
// save of its own.
void AnotherRunStores(const fs::path& root) {
  HostSaveStorage other(root);
  std::string theirs;
  ASSERT_EQ(other.CreateSaveGame(L"Theirs", OpenAlways, theirs), 0u);
  ASSERT_TRUE(Write(other, theirs + "Zentrova.dat", Filled(4096, 0xE1)));
}

const Scenario Scenarios[] = {
    {"rewrite two files and add one, stored by one close",
     [](SaveStorage& s) {
       const std::uint32_t game = s.CreateFile("U:\\000000000001\\Zentrova.dat", CreateAlways);
       const std::uint32_t unlock = s.CreateFile("U:\\000000000001\\Unlock.dat", CreateAlways);
       const std::uint32_t icon = s.CreateFile("U:\\000000000001\\saveimage.xbx", CreateAlways);
       const Bytes a = Filled(4096, 0xA2), b = Filled(4096, 0xC2), c = Filled(200, 0x22);
       s.WriteFile(game, a.data(), 4096, 1);
       s.WriteFile(unlock, b.data(), 4096, 2);
       s.WriteFile(icon, c.data(), 200, 3);
       s.CloseHandle(unlock);  // every open write is in memory: this one stores them all
       return s.CloseHandle(icon);
     }},
    {"copy the icon over",
     [](SaveStorage& s) { return s.CopyFile("d:\\SaveGameIcons\\other.xbx", "U:\\000000000001\\saveimage.xbx"); }},
    {"create a save and store its first file",
     [](SaveStorage& s) {
       std::string root;
       return s.CreateSaveGame(L"Fresh", OpenAlways, root) == 0 && Write(s, root + "Zentrova.dat", Filled(4096, 0xD1));
     }},
    {"delete a save", [](SaveStorage& s) { return s.DeleteSaveGame(L"Game") == 0; }},
    {"store a save whose id another run took meanwhile, refused, then made again",
     [](SaveStorage& s) {
       std::string root;
       if (s.CreateSaveGame(L"Fresh", OpenExisting, root) == 0 && root == "U:\\000000000003\\") {
         // The other run's folder now bears the id: the store is refused, and the memory-card
         // code deletes the save it made for the write.
         if (Write(s, root + "Zentrova.dat", Filled(4096, 0xD1))) return false;
         if (s.DeleteSaveGame(L"Fresh") != 0) return false;
       }
       return s.CreateSaveGame(L"Fresh", OpenAlways, root) == 0 && Write(s, root + "Zentrova.dat", Filled(4096, 0xD1));
     },
     [](SaveStorage& s, const fs::path& root) {
       std::string fresh;
       ASSERT_EQ(s.CreateSaveGame(L"Fresh", CreateNew, fresh), 0u);
       AnotherRunStores(root);
     }},
};

// Runs the change on the old saves with the nth file operation failing; false once the
// change no longer reaches n operations.
bool RunWithFault(const fs::path& root, const Scenario& scenario, int n, bool crash, bool& result) {
  MakeOldSaves(root);
  FaultyFileSystem disk;
  disk.crash = crash;
  HostSaveStorage storage(root, &disk);
  EXPECT_TRUE(storage.Loaded());
  if (scenario.prepare) scenario.prepare(storage, root);
  disk.failAt = disk.changes + n;
  storage.SetFileReader([](const std::string&, Bytes& out) { return out = Filled(250, 0x33), true; });
  result = scenario.change(storage);
  return disk.failed;
}

Snapshot Expected(const Scenario& scenario, bool changed) {
  TempDir dir;
  MakeOldSaves(dir.Path());
  {
    FaultyFileSystem disk;
    HostSaveStorage storage(dir.Path(), &disk);
    storage.SetFileReader([](const std::string&, Bytes& out) { return out = Filled(250, 0x33), true; });
    if (scenario.prepare) scenario.prepare(storage, dir.Path());
    if (changed) {
      EXPECT_TRUE(scenario.change(storage)) << scenario.what;
    }
  }
  return Load(dir.Path());
}

TEST(HostSaveStorageFaultTest, ACrashAtAnyOperationLeavesEachSaveOldOrNew) {
  for (const Scenario& scenario : Scenarios) {
    const Snapshot before = Expected(scenario, false), after = Expected(scenario, true);
    ASSERT_NE(before, after) << scenario.what;
    int points = 0;
    for (int n = 1;; ++n) {
      TempDir dir;
      bool result = false;
      if (!RunWithFault(dir.Path(), scenario, n, true, result)) {
        EXPECT_TRUE(result) << scenario.what;
        EXPECT_EQ(Load(dir.Path()), after) << scenario.what;
        break;
      }
      ++points;
      const Snapshot loaded = Load(dir.Path());
      EXPECT_TRUE(loaded == before || loaded == after) << scenario.what << ", crash at operation " << n;
      // Success is only reported for a change that is stored.
      if (result) {
        EXPECT_EQ(loaded, after) << scenario.what << ", crash at operation " << n;
      }
    }
    EXPECT_GE(points, 3) << scenario.what;
  }
}

TEST(HostSaveStorageFaultTest, ACrashWhileSettlingIsSettledAtTheNextStart) {
  const Scenario& rewrite = Scenarios[0];
  const Snapshot before = Expected(rewrite, false), after = Expected(rewrite, true);
  for (int n = 1;; ++n) {
    TempDir dir;
    bool result = false;
    if (!RunWithFault(dir.Path(), rewrite, n, true, result)) break;
    bool unsettled = false;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      unsettled = unsettled || entry.path().filename().string().find('~') != std::string::npos;
    }
    if (!unsettled) continue;
    // Keep a copy of what the crash left, then cut each later start short in turn.
    TempDir left;
    fs::copy(dir.Path(), left.Path(), fs::copy_options::recursive);
    for (int m = 1;; ++m) {
      TempDir again;
      fs::copy(left.Path(), again.Path(), fs::copy_options::recursive);
      FaultyFileSystem disk;
      disk.failAt = m;
      { HostSaveStorage crashed(again.Path(), &disk); }
      const Snapshot loaded = Load(again.Path());
      EXPECT_TRUE(loaded == before || loaded == after) << "crash at " << n << ", then at " << m;
      if (!disk.failed) break;
    }
  }
}

// Every save as the storage holds it in memory, in the form Load gives. A save only created
// has no folder until its first file: it is left out.
Snapshot InMemory(const HostSaveStorage& storage) {
  Snapshot snapshot;
  for (const SaveContainer& save : storage.Containers()) {
    if (save.files.empty()) continue;
    auto& [name, files] = snapshot[save.id];
    name = save.name;
    for (const auto& [key, entry] : save.files) files[entry.name] = entry.bytes;
  }
  return snapshot;
}

// The saves without their ids: a failed creation keeps its number used, so the one made
// again takes the next.
std::vector<Snapshot::mapped_type> Saves(const Snapshot& snapshot) {
  std::vector<Snapshot::mapped_type> saves;
  for (const auto& [id, save] : snapshot) saves.push_back(save);
  return saves;
}

Snapshot WithoutExtras(Snapshot snapshot) {
  for (auto& [id, save] : snapshot) save.second.erase("extra/keep.txt");
  return snapshot;
}

// What of the folder this run holds: not another run's save, which it never loaded.
Snapshot OfThisRun(Snapshot snapshot) {
  std::erase_if(snapshot, [](const auto& save) { return save.second.first == L"Theirs"; });
  return WithoutExtras(std::move(snapshot));
}

// A store that fails while the program goes on: the save in memory is the one the folder
// holds (never a half-written or emptied copy the folder does not have), a write still open
// on it reports failure, and the change made again stores all of it.
TEST(HostSaveStorageFaultTest, AFailedStoreLeavesMemoryAsTheFolderAndTheChangeMadeAgainStoresIt) {
  for (const Scenario& scenario : Scenarios) {
    const Snapshot before = Expected(scenario, false), after = Expected(scenario, true);
    for (int n = 1;; ++n) {
      TempDir dir;
      MakeOldSaves(dir.Path());
      FaultyFileSystem disk;
      disk.crash = false;
      bool stored;
      {
        HostSaveStorage storage(dir.Path(), &disk);
        ASSERT_TRUE(storage.Loaded());
        storage.SetFileReader([](const std::string&, Bytes& out) { return out = Filled(250, 0x33), true; });
        if (scenario.prepare) scenario.prepare(storage, dir.Path());
        disk.failAt = disk.changes + n;
        stored = scenario.change(storage);
        if (!disk.failed) break;
        // Loaded from a copy: a load settles what the failure left, and the change made
        // again must cope with the folder as the failure left it.
        TempDir copy;
        fs::copy(dir.Path(), copy.Path(), fs::copy_options::recursive);
        const Snapshot now = Load(copy.Path());
        // A failure may come after the new save is in place (its folder entry not yet on the
        // disk): reported as failed, it may be either; reported as stored, it must be new.
        EXPECT_TRUE(now == after || (!stored && now == before)) << scenario.what << ", operation " << n;
        EXPECT_EQ(InMemory(storage), OfThisRun(now)) << scenario.what << ", operation " << n;
        if (now == before) {
          EXPECT_TRUE(scenario.change(storage)) << scenario.what << ", operation " << n;
        }
      }
      EXPECT_EQ(Saves(Load(dir.Path())), Saves(after)) << scenario.what << ", operation " << n;
    }
  }
}

// A file opened for writing while another store of its save fails: what it wrote is gone
// with the dropped version, and its close says so.
TEST(HostSaveStorageFaultTest, AWriteOpenWhileItsSaveWentBackReportsFailure) {
  TempDir dir;
  MakeOldSaves(dir.Path());
  FaultyFileSystem disk;
  disk.crash = false;
  HostSaveStorage storage(dir.Path(), &disk);
  const std::uint32_t open = storage.CreateFile("U:\\000000000001\\Unlock.dat", CreateAlways);
  const std::uint32_t game = storage.CreateFile("U:\\000000000001\\Zentrova.dat", CreateAlways);
  const Bytes a = Filled(4096, 0xA2);
  ASSERT_TRUE(storage.WriteFile(open, a.data(), 4096, 1));
  ASSERT_TRUE(storage.WriteFile(game, a.data(), 4096, 2));
  disk.failAt = disk.changes + 1;
  EXPECT_FALSE(storage.CloseHandle(game));
  EXPECT_FALSE(storage.WriteFile(open, a.data(), 4096, 3));
  EXPECT_FALSE(storage.CloseHandle(open));
  EXPECT_EQ(InMemory(storage), WithoutExtras(Load(dir.Path())));
  EXPECT_EQ(storage.Containers()[0].files.at("zentrova.dat").bytes, Filled(4096, 0xA1));
}

}  // namespace
