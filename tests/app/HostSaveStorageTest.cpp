#include "app/HostSaveStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/FaultyFileSystem.h"
#include "tests/fixtures/TempDir.h"

namespace {

using namespace zov::game::app;
using zov::fixtures::ReadFileBytes;
using zov::fixtures::TempDir;
using zov::fixtures::WriteFile;
namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWhole(SaveStorage& storage, const std::string& path, const Bytes& bytes) {
  const std::uint32_t h = storage.CreateFile(path, CreateAlways);
  ASSERT_NE(h, InvalidSaveHandle);
  ASSERT_TRUE(storage.WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1));
  ASSERT_TRUE(storage.CloseHandle(h));
}

TEST(HostSaveStorageTest, SavesRoundTripThroughTheFolder) {
  TempDir dir;
  const fs::path root = dir / "user" / "saves";
  const Bytes data(4096, 0x5A), icon = {'X', 'P', 'R', '0'};
  {
    HostSaveStorage storage(root);
    ASSERT_TRUE(storage.Loaded()) << storage.LoadError();
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(storage.Containers().empty());
    storage.SetFileReader([&](const std::string& path, std::vector<std::uint8_t>& out) {
      if (path != "SaveGameIcons/options_saveimage.xbx") return false;
      out.assign(icon.begin(), icon.end());
      return true;
    });

    std::string saveRoot;
    ASSERT_EQ(storage.CreateSaveGame(L"Zentrova Options", OpenAlways, saveRoot), 0u);
    EXPECT_EQ(saveRoot, "U:\\000000000001\\");
    EXPECT_FALSE(fs::exists(root / "000000000001")) << "no folder before the save's first file";

    const std::uint32_t h = storage.CreateFile(saveRoot + "Options.dat", CreateAlways);
    ASSERT_TRUE(storage.WriteFile(h, data.data(), 4096, 0xE0230));
    EXPECT_FALSE(fs::exists(root / "000000000001" / "Options.dat"));  // a write alone stays in memory
    ASSERT_TRUE(storage.CloseHandle(h));
    ASSERT_TRUE(storage.CopyFile("d:\\SaveGameIcons\\options_saveimage.xbx", saveRoot + "saveimage.xbx"));
    EXPECT_GT(storage.GetFreeSpace(), 0u);
  }
  EXPECT_EQ(FolderNames(root), std::vector<std::string>{"000000000001"});
  const fs::path save = root / "000000000001";
  EXPECT_EQ(FolderNames(save), (std::vector<std::string>{"Options.dat", "name.txt", "saveimage.xbx"}));
  EXPECT_EQ(ReadFileBytes(save / "name.txt"), Bytes(std::string_view("Zentrova Options").begin(),
                                                    std::string_view("Zentrova Options").end()));
  EXPECT_EQ(ReadFileBytes(save / "Options.dat"), data);
  EXPECT_EQ(ReadFileBytes(save / "saveimage.xbx"), icon);

  HostSaveStorage again(root);
  ASSERT_EQ(again.Containers().size(), 1u);
  const SaveContainer& loaded = again.Containers()[0];
  EXPECT_EQ(loaded.id, "000000000001");
  EXPECT_EQ(loaded.name, L"Zentrova Options");
  ASSERT_EQ(loaded.files.size(), 2u);
  EXPECT_EQ(loaded.files.at("options.dat").name, "Options.dat");
  EXPECT_EQ(Bytes(loaded.files.at("options.dat").bytes.begin(), loaded.files.at("options.dat").bytes.end()), data);
  std::string saveRoot;
  ASSERT_EQ(again.CreateSaveGame(L"Zentrova Extras", CreateNew, saveRoot), 0u);
  EXPECT_EQ(saveRoot, "U:\\000000000002\\");
}

TEST(HostSaveStorageTest, LoadsExistingFoldersInNameOrder) {
  TempDir dir;
  const fs::path root = dir.Path();
  WriteFile(root / "00000000000A" / "NAME.TXT", "not the name");
  WriteFile(root / "00000000000A" / "sub" / "ignored.dat", "x");
  WriteFile(root / "000000000003" / "name.txt", Bytes{0x43, 0xC3, 0xA9});
  WriteFile(root / "000000000003" / "Zentrova.dat", "game");
  WriteFile(root / "notes" / "name.txt", Bytes{0x43, 0xC3, 0xA9});
  WriteFile(root / "loose.txt", "a file beside the saves");

  HostSaveStorage storage(root);
  ASSERT_TRUE(storage.Loaded());
  const auto& saves = storage.Containers();
  ASSERT_EQ(saves.size(), 3u);
  EXPECT_EQ(saves[0].id, "000000000003");
  EXPECT_EQ(saves[0].name, std::wstring({0x43, 0xE9}));
  EXPECT_EQ(saves[0].files.at("zentrova.dat").name, "Zentrova.dat");
  EXPECT_EQ(saves[1].id, "00000000000A");
  EXPECT_EQ(saves[1].name, L"");
  ASSERT_EQ(saves[1].files.size(), 1u);  // the sub-folder is no file of the save
  EXPECT_EQ(saves[1].files.at("name.txt").name, "NAME.TXT");
  EXPECT_EQ(saves[2].id, "notes");
  EXPECT_EQ(saves[2].name, saves[0].name);

  // Two saves of one name both enumerate as the first of them.
  SaveGameFindData found;
  const std::uint32_t h = storage.FindFirstSaveGame(found);
  std::vector<std::string> ids = {found.id};
  while (storage.FindNextSaveGame(h, found)) ids.push_back(found.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"000000000003", "00000000000A", "000000000003"}));

  std::string saveRoot;
  ASSERT_EQ(storage.CreateSaveGame(L"New", CreateNew, saveRoot), 0u);
  EXPECT_EQ(saveRoot, "U:\\00000000000B\\");
  // Rewriting a save writes its name back byte for byte.
  WriteWhole(storage, "U:\\000000000003\\Zentrova.dat", Bytes{'n', 'e', 'w'});
  EXPECT_EQ(ReadFileBytes(root / "000000000003" / "name.txt"), (Bytes{0x43, 0xC3, 0xA9}));
  EXPECT_EQ(ReadFileBytes(root / "000000000003" / "Zentrova.dat"), (Bytes{'n', 'e', 'w'}));
}

TEST(HostSaveStorageTest, DisplayNamesInNameTxt) {
  // name.txt holds 16-bit units of one to three bytes; broken sequences decode as far as
  // they go rather than failing.
  struct Case {
    Bytes bytes;
    std::wstring name;
    bool writesBack;  // storing the name gives the same bytes
  };
  const Case cases[] = {
      {{0x43, 0xC3, 0xA9}, {0x43, 0xE9}, true},
      {{0xE2, 0x82, 0xAC, 0x31}, {0x20AC, 0x31}, true},
      {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, {0xD83D, 0xDE00}, true},  // a pair stays two units
      {{0x80, 0x41}, {0x80, 0x41}, false},                             // stray continuation byte
      {{0x41, 0xC3}, {0x41, 0xC3}, false},                             // lead byte at the end
      {{0xE2, 0x82}, {0x82}, false},                                   // three-byte lead, one byte left
      {{0xF0, 0x9F, 0x98, 0x80}, {0x07D8, 0x80}, false},               // four-byte sequences split
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "000000000001" / "name.txt", c.bytes);
    {
      HostSaveStorage storage(dir.Path());
      ASSERT_EQ(storage.Containers().size(), 1u);
      EXPECT_EQ(storage.Containers()[0].name, c.name) << c.bytes.size();
      std::string root;
      ASSERT_EQ(storage.CreateSaveGame(c.name, CreateNew, root), 183u);
      ASSERT_EQ(storage.DeleteSaveGame(c.name), 0u);
      ASSERT_EQ(storage.CreateSaveGame(c.name, CreateNew, root), 0u);
      WriteWhole(storage, root + "Zentrova.dat", Bytes{'x'});
    }
    const Bytes written = ReadFileBytes(dir / "000000000002" / "name.txt");
    EXPECT_EQ(written == c.bytes, c.writesBack) << c.bytes.size();
    HostSaveStorage reloaded(dir.Path());
    ASSERT_EQ(reloaded.Containers().size(), 1u);
    EXPECT_EQ(reloaded.Containers()[0].name, c.name);
  }
}

TEST(HostSaveStorageTest, DeleteRemovesTheWholeFolder) {
  TempDir dir;
  WriteFile(dir / "000000000001" / "name.txt", "Gone");
  WriteFile(dir / "000000000001" / "Zentrova.dat", "x");
  WriteFile(dir / "000000000001" / "deep" / "er" / "file", "y");
  WriteFile(dir / "000000000002" / "name.txt", "Stays");
  HostSaveStorage storage(dir.Path());
  ASSERT_EQ(storage.DeleteSaveGame(L"Gone"), 0u);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"000000000002"});
  EXPECT_EQ(storage.Containers().size(), 1u);
}

TEST(HostSaveStorageTest, WritingKeepsWhatElseTheFolderHolds) {
  TempDir dir;
  const fs::path save = dir / "000000000001";
  WriteFile(save / "name.txt", "S");
  WriteFile(save / "Zentrova.dat", "old");
  WriteFile(save / "extra" / "notes.txt", "kept");
  HostSaveStorage storage(dir.Path());
  WriteFile(save / "byhand.txt", "kept too");  // appears after the load
  WriteWhole(storage, "U:\\000000000001\\Zentrova.dat", Bytes{'n', 'e', 'w'});
  EXPECT_EQ(FolderNames(save), (std::vector<std::string>{"Zentrova.dat", "byhand.txt", "extra", "name.txt"}));
  EXPECT_EQ(ReadFileBytes(save / "Zentrova.dat"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(ReadFileBytes(save / "extra" / "notes.txt"), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"000000000001"});
}

TEST(HostSaveStorageTest, FileNamesStayInsideTheSaveFolder) {
  TempDir dir;
  const fs::path root = dir / "saves";
  HostSaveStorage storage(root);
  std::string saveRoot;
  ASSERT_EQ(storage.CreateSaveGame(L"S", CreateNew, saveRoot), 0u);
  for (const char* name : {"..", "..\\..\\escape.dat", "sub/escape.dat"}) {
    const std::uint32_t h = storage.CreateFile(saveRoot + name, CreateAlways);
    ASSERT_NE(h, InvalidSaveHandle);
    ASSERT_TRUE(storage.WriteFile(h, "x", 1, 1));
    EXPECT_FALSE(storage.CloseHandle(h)) << name;
    // Drop the refused entry so the next name is tried alone.
    ASSERT_EQ(storage.DeleteSaveGame(L"S"), 0u);
    ASSERT_EQ(storage.CreateSaveGame(L"S", CreateNew, saveRoot), 0u);
  }
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"saves"});
  EXPECT_TRUE(FolderNames(root).empty()) << "nothing was stored, so no save has a folder";
}

// The program ends after a new save was created and given its icon, before its data was
// stored: the next start finds no save, and the next new save takes the next number.
TEST(HostSaveStorageTest, ASaveEndedBeforeItsFirstWrittenFileIsNoSave) {
  TempDir dir;
  {
    HostSaveStorage storage(dir.Path());
    storage.SetFileReader([](const std::string&, Bytes& out) { return out = Bytes(64, 1), true; });
    std::string root;
    ASSERT_EQ(storage.CreateSaveGame(L"Half", CreateNew, root), 0u);
    ASSERT_TRUE(storage.CopyFile("d:\\SaveGameIcons\\saveimage.xbx", root + "saveimage.xbx"));
    ASSERT_EQ(storage.Containers().size(), 1u) << "in memory it is there for the write to come";
  }
  EXPECT_TRUE(FolderNames(dir.Path()).empty());
  HostSaveStorage again(dir.Path());
  EXPECT_TRUE(again.Containers().empty());

  // Once its file is written, the folder holds it all, icon included; deleting a save that
  // never reached the folder is no failure.
  again.SetFileReader([](const std::string&, Bytes& out) { return out = Bytes(64, 2), true; });
  std::string root, never;
  ASSERT_EQ(again.CreateSaveGame(L"Whole", CreateNew, root), 0u);
  ASSERT_TRUE(again.CopyFile("d:\\SaveGameIcons\\saveimage.xbx", root + "saveimage.xbx"));
  WriteWhole(again, root + "Zentrova.dat", Bytes{'d'});
  EXPECT_EQ(FolderNames(dir / "000000000001"), (std::vector<std::string>{"Zentrova.dat", "name.txt", "saveimage.xbx"}));
  ASSERT_EQ(again.CreateSaveGame(L"Never", CreateNew, never), 0u);
  EXPECT_EQ(again.DeleteSaveGame(L"Never"), 0u);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"000000000001"});
}

TEST(HostSaveStorageTest, AnUnreadableFileLeavesItsSaveAlone) {
  TempDir dir;
  WriteFile(dir / "000000000005" / "name.txt", "Locked");
  WriteFile(dir / "000000000005" / "Zentrova.dat", "precious");
  zov::test::FaultyFileSystem disk;
  disk.unreadable = {"Zentrova.dat"};
  {
    HostSaveStorage storage(dir.Path(), &disk);
    ASSERT_TRUE(storage.Loaded());
    EXPECT_TRUE(storage.Containers().empty());
    std::string saveRoot;
    ASSERT_EQ(storage.CreateSaveGame(L"Locked", CreateNew, saveRoot), 0u);
    EXPECT_EQ(saveRoot, "U:\\000000000006\\");  // its id stays taken
  }
  EXPECT_EQ(ReadFileBytes(dir / "000000000005" / "Zentrova.dat"),
            (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST(HostSaveStorageTest, AFailedLoadStoresNothing) {
  TempDir dir;
  WriteFile(dir / "file", "not a folder");
  HostSaveStorage notAFolder(dir / "file");
  EXPECT_FALSE(notAFolder.Loaded());
  EXPECT_NE(notAFolder.LoadError().find("file"), std::string::npos) << notAFolder.LoadError();
  EXPECT_TRUE(notAFolder.Containers().empty());

  // An interrupted swap that cannot be finished: the saves beside it must not be replaced
  // by new ones that take their ids.
  WriteFile(dir / "saves" / "000000000001" / "name.txt", "Kept");
  WriteFile(dir / "saves" / "000000000002~new" / "name.txt", "New");
  WriteFile(dir / "saves" / "000000000002~old" / "name.txt", "Old");
  zov::test::FaultyFileSystem disk;
  disk.crash = false;
  disk.failAt = 3;  // creating the folder, clearing deleted remains, then the rename
  HostSaveStorage storage(dir / "saves", &disk);
  ASSERT_EQ(disk.changes, 3);
  EXPECT_FALSE(storage.Loaded());
  EXPECT_NE(storage.LoadError().find("000000000002"), std::string::npos) << storage.LoadError();
  std::string root;
  EXPECT_EQ(storage.CreateSaveGame(L"Mine", CreateNew, root), SaveErrorWriteFault);
  EXPECT_EQ(FolderNames(dir / "saves"), (std::vector<std::string>{"000000000001", "000000000002~new", "000000000002~old"}));
}

TEST(HostSaveStorageTest, LoadingSettlesUnfinishedSwaps) {
  // What a run that stopped part way leaves, and which version of save 1 counts afterwards.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> folders;  // folder, contents of Zentrova.dat
    const char* expected;                                      // null: no save
  };
  const Case cases[] = {
      {"new copy still being written", {{"", "old"}, {"~new", "ne"}}, "old"},
      {"between the two renames", {{"~new", "new"}, {"~old", "old"}}, "new"},
      {"old copy being removed", {{"", "new"}, {"~old", "ol"}}, "new"},
      {"old copy moved aside alone", {{"~old", "old"}}, "old"},
      {"first write never finished", {{"~new", "ne"}}, nullptr},
      {"delete being finished", {{"~del", "old"}}, nullptr},
      {"stale delete beside the save", {{"", "old"}, {"~del", "older"}}, "old"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [suffix, contents] : c.folders) {
      const fs::path folder = dir / (std::string("000000000001") + suffix);
      WriteFile(folder / "name.txt", "Game");
      WriteFile(folder / "Zentrova.dat", contents);
    }
    WriteFile(dir / "000000000002" / "name.txt", "Other");
    HostSaveStorage storage(dir.Path());
    ASSERT_TRUE(storage.Loaded()) << c.what;
    std::vector<std::string> expectedFolders = {"000000000002"};
    if (c.expected) expectedFolders.insert(expectedFolders.begin(), "000000000001");
    EXPECT_EQ(FolderNames(dir.Path()), expectedFolders) << c.what;
    ASSERT_EQ(storage.Containers().size(), expectedFolders.size()) << c.what;
    if (c.expected) {
      const auto& bytes = storage.Containers()[0].files.at("zentrova.dat").bytes;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.what;
    }
  }
}

// Two runs of the program on one folder, each knowing only the saves it loaded. A new save
// of one never takes the other's folder, even when both picked the same id before either
// stored; a save both loaded is replaced by whichever stores it last.
TEST(HostSaveStorageTest, TwoRunsOnOneFolderKeepEachOthersSaves) {
  TempDir dir;
  WriteFile(dir / "000000000001" / "name.txt", "Shared");
  WriteFile(dir / "000000000001" / "Zentrova.dat", "first");
  HostSaveStorage a(dir.Path()), b(dir.Path());
  std::string root;

  // One after the other: the later run's new save skips the id the other run stored.
  ASSERT_EQ(a.CreateSaveGame(L"Docks", CreateNew, root), 0u);
  WriteWhole(a, root + "Zentrova.dat", Bytes{'d'});
  ASSERT_EQ(b.CreateSaveGame(L"Sewers", CreateNew, root), 0u);
  EXPECT_EQ(root, "U:\\000000000003\\");
  WriteWhole(b, root + "Zentrova.dat", Bytes{'s'});

  // Interleaved: both take id 4 before either has a folder. The first store gets it; the
  // other is refused, and deleting that save leaves the folder alone.
  std::string rootA, rootB;
  ASSERT_EQ(b.CreateSaveGame(L"Vaults", CreateNew, rootB), 0u);
  ASSERT_EQ(a.CreateSaveGame(L"Towers", CreateNew, rootA), 0u);
  ASSERT_EQ(rootA, rootB);
  WriteWhole(a, rootA + "Zentrova.dat", Bytes{'t'});
  const std::uint32_t h = b.CreateFile(rootB + "Zentrova.dat", CreateAlways);
  ASSERT_TRUE(b.WriteFile(h, "v", 1, 1));
  EXPECT_FALSE(b.CloseHandle(h));
  EXPECT_EQ(b.DeleteSaveGame(L"Vaults"), 0u);
  EXPECT_EQ(ReadFileBytes(dir / "000000000004" / "Zentrova.dat"), Bytes{'t'});
  // Made again, it takes the next free id.
  ASSERT_EQ(b.CreateSaveGame(L"Vaults", CreateNew, rootB), 0u);
  EXPECT_EQ(rootB, "U:\\000000000005\\");
  WriteWhole(b, rootB + "Zentrova.dat", Bytes{'v'});

  WriteWhole(a, "U:\\000000000001\\Zentrova.dat", Bytes{'a'});
  WriteWhole(b, "U:\\000000000001\\Zentrova.dat", Bytes{'b'});

  HostSaveStorage c(dir.Path());
  std::vector<std::pair<std::wstring, std::string>> saves;
  for (const SaveContainer& save : c.Containers()) {
    const auto& bytes = save.files.at("zentrova.dat").bytes;
    saves.emplace_back(save.name, std::string(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(saves, (std::vector<std::pair<std::wstring, std::string>>{
                       {L"Shared", "b"}, {L"Docks", "d"}, {L"Sewers", "s"}, {L"Towers", "t"}, {L"Vaults", "v"}}));
}

}  // namespace
