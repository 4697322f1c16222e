// The memory-card flows run whole, tick by tick, over the host save folder: the boot check,
// the settings saves, the confirmation, the in-game save and the load.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>

#include "app/FlowStateIds.h"
#include "app/MenuMode.h"
#include "shell/LevelProgress.h"
#include "tests/app/FaultyFileSystem.h"
#include "tests/app/MemcardFlowHost.h"

namespace zov::game::app::testing {
namespace {

namespace fs = std::filesystem;
using Prompts = std::vector<std::string>;

// A prompt as the copy's table words it, looked up by its key.
std::string Text(const char* key, const std::string& number = "") {
  // An empty result fails here, so a missing key cannot pass later by comparing one empty prompt
  // with another.
  const std::string text = fixtures::MemcardText(key, number);
  EXPECT_FALSE(text.empty()) << key << " has no text";
  return text;
}
Prompts Texts(std::initializer_list<const char*> keys) {
  Prompts texts;
  for (const char* key : keys) texts.push_back(Text(key));
  return texts;
}

// A disk whose free space a test can set, on top of the failures its base class injects. With free
// at 0 the real disk's figure is used.
class SpaceDisk : public test::FaultyFileSystem {
 public:
  bool FreeSpace(const fs::path& path, std::uint64_t& available) override {
    if (free == 0) return DiskFileSystem::FreeSpace(path, available);
    available = free;
    return true;
  }
  std::uint64_t free = 0;
};

class MemcardFlowsTest : public ::testing::Test {
 protected:
  MemcardFlowsTest() { Start(); }
  void Start() {
    // The old host must be gone before the new one is built: its destructor clears the font
    // registry and MenuMode, which are global. A plain assignment would build first and then wipe
    // what the new host had set up.
    host.reset();
    host = std::make_unique<FlowHost>(&folder.Path(), &disk);
  }
  MemcardManager& M() { return *host->manager; }
  void GameSaves(int n) {
    for (int i = 0; i < n; ++i) host->PutGameSave(L"Save " + std::to_wstring(i), "Level=Level1-1\n");
  }
  // Block signs the payloads, so these count as intact saves although their contents are all zero.
  void Settings(bool options, bool extras) {
    if (options) host->Put(L"Zentrova Options", "Options.dat", host->Block(Bytes(76, 0)));
    if (extras) host->Put(L"Zentrova Extras", "Unlock.dat", host->Block(Bytes(120, 0)));
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    M().ListGameSaveNames(names);
    return names;
  }
  // Hashes the first `bytes` bytes with the system's sha1sum, so the stored digest is checked
  // against something other than the game's own code. Gives an empty string when the command
  // cannot be run or prints nothing.
  static std::string Sha1(const fs::path& file, std::size_t bytes) {
    const std::string command = "head -c " + std::to_string(bytes) + " '" + file.string() + "' | sha1sum";
    std::FILE* pipe = popen(command.c_str(), "r");
    char digest[41] = {};
    const bool read = pipe != nullptr && std::fscanf(pipe, "%40s", digest) == 1;
    if (pipe != nullptr) pclose(pipe);
    return read ? digest : "";
  }
  // The file of a save as the folder holds it (found by its "name.txt"); empty when none.
  fs::path StoredFile(const std::wstring& container, const std::string& file) {
    const std::string wanted(container.begin(), container.end());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.Path(), ec)) {
      // Read gives no bytes for a missing file, so a folder without "name.txt" matches no real
      // container name.
      const Bytes name = Read(entry.path() / "name.txt");
      if (std::string(name.begin(), name.end()) == wanted) return entry.path() / file;
    }
    return {};
  }
  // A second container of the same name and files, made on disk behind the storage's back;
  // the host then starts again over the folder.
  void Duplicate(const std::wstring& container, const std::string& file, const Bytes& bytes) {
    const fs::path original = StoredFile(container, "name.txt").parent_path();
    const fs::path copy = folder.Path() / "0000000000AB";
    // The copy takes "name.txt" along, and so the two folders bear one name; only `file` is then
    // replaced.
    fs::copy(original, copy, fs::copy_options::recursive);
    std::ofstream(copy / file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This replaces the host, and with it the current context, the pause menu and MenuMode. A test
    // has to call InFrontend, InGame or Enter again afterwards.
    Start();
  }
  static Bytes Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  fixtures::TempDir folder;
  SpaceDisk disk;
  // Declared last so that it is destroyed first: it holds a pointer to the disk and works in the
  // folder.
  std::unique_ptr<FlowHost> host;
};

// Boot check.

TEST_F(MemcardFlowsTest, BootCheckTable) {
  // The numbers in the first and last rows fit a need of 196608 bytes counted in blocks of 16384.
  // With 196607 free, one byte is lacking, which rounds up to 1 block; with 1 free, 196607 are
  // lacking, which rounds up to 12. At 25 saves the prompt is the same however little space is
  // free.
  struct Case {
    int saves;
    bool options, extras;
    std::uint64_t free;
    Prompts prompts;
    bool savingEnabled;
  } cases[] = {
      {0, false, false, 196607, {Text("MEMCARD_047", "1")}, true},
      {25, true, true, 10ull << 30, {Text("MEMCARD_050")}, true},
      {25, true, true, 1, {Text("MEMCARD_050")}, true},
      {10, true, false, 131072, {}, true},
      {0, false, false, 1, {Text("MEMCARD_047", "12")}, false},  // the second option, no game saves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saves);
    fs::remove_all(folder.Path());
    Start();
    disk.free = c.free;
    GameSaves(c.saves);
    Settings(c.options, c.extras);
    host->InFrontend();
    ASSERT_TRUE(M().StartBootCheck());
    // 2 stands until there is an answer; a confirmation gives 0 for yes and 1 for no.
    EXPECT_EQ(M().confirmResult, 2);
    host->Run(3);
    EXPECT_TRUE(host->frontend->idleSuspended);
    for (std::size_t i = 0; i < c.prompts.size(); ++i) {
      ASSERT_TRUE(host->RunToPrompt());
      // The prompt opens on its first option, so the row that turns saving off has to move to the
      // second before accepting.
      if (!c.savingEnabled) host->Press(input::kPadDpadRight);
      host->PressA();
    }
    ASSERT_TRUE(host->RunFlow());
    EXPECT_EQ(host->prompts, c.prompts);
    EXPECT_EQ(M().savingEnabled, c.savingEnabled);
    // Every ending gives the idle time back, also the first option of "MEMCARD_047" (the
    // console's dashboard), which ends the flow without its exit state.
    EXPECT_FALSE(host->frontend->idleSuspended);
    // Once the player has chosen to go on without saving, a game save refuses to start.
    if (!c.savingEnabled) {
      EXPECT_FALSE(M().StartGameSave());
    }
    M().Reset();
    M().Deactivate();
  }
}

// Confirmation and the settings saves.

TEST_F(MemcardFlowsTest, ConfirmationOpensOnNoAndGivesZeroOnlyForYes) {
  host->InFrontend();
  for (bool yes : {false, true}) {
    ASSERT_TRUE(M().StartConfirm("MEMCARD_037"));
    ASSERT_TRUE(host->RunTo(kCbConfirmPrompt));
    EXPECT_EQ(M().dialog.selection, DialogMenu::kNo);
    // The dialog opens on no, so accepting at once declines; yes takes a step to the left first.
    if (yes) host->PressLeft();
    host->PressA();
    ASSERT_TRUE(host->RunFlow());
    EXPECT_EQ(M().confirmResult, yes ? 0 : 1);
  }
}

TEST_F(MemcardFlowsTest, AFailedOptionsLoadIsShownOnce) {
  // The length is that of a whole save file, so it is the digest that fails and not the size.
  host->Put(L"Zentrova Options", "Options.dat", Bytes(4096, 0x5A));  // digest wrong
  host->InFrontend();
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(M().StartOptionsLoad());
    // The prompt is answered if it comes up but not waited for, because the later runs are
    // expected to end without it.
    for (int i = 0; i < 400 && M().active; ++i) {
      host->Tick();
      if (M().current && M().current->stateId == kOlLoadOptionsFailed && M().current->phase == FlowState::kUpdate) {
        host->PressA();
      }
    }
    EXPECT_FALSE(M().active);
  }
  EXPECT_TRUE(M().optionsLoadFailed);
  EXPECT_TRUE(M().optionsFailureShown);
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_049"}));
}

TEST_F(MemcardFlowsTest, OptionsSaveHoldsTheSavingPromptAndRestoresTheMenuMode) {
  host->InFrontend();
  // Any value other than the flow's own 2 would do; it lets the check at the end tell a restored
  // mode from one left behind.
  MenuMode = 3;
  host->app->speechVolume = 0.5f;
  ASSERT_TRUE(M().StartOptionsSave());
  EXPECT_EQ(MenuMode, 2);
  ASSERT_TRUE(host->RunTo(kOsConfirmOptions));
  host->PressLeft();
  host->PressA();
  ASSERT_TRUE(host->RunTo(kOsMessagePromptSaved));
  ASSERT_EQ(host->prompts, Texts({"MEMCARD_037", "MEMCARD_005", "MEMCARD_007"}));
  // The ticks run parallel to the prompts, so this is how long the saving prompt stayed up before
  // the saved one replaced it.
  EXPECT_GE(host->promptTicks[2] - host->promptTicks[1], 61);
  host->PressA();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_TRUE(M().optionsSaveDone);
  EXPECT_EQ(MenuMode, 3);
  const fs::path stored = StoredFile(L"Zentrova Options", "Options.dat");
  EXPECT_EQ(Read(stored).size(), 4096u);
}

TEST_F(MemcardFlowsTest, OptionsSaveOnAFullCardSaysSo) {
  // Less than the 4096 bytes of the file. The flow must notice before its saving prompt, and leave
  // no container behind.
  disk.free = 1000;
  host->InFrontend();
  ASSERT_TRUE(M().StartOptionsSave());
  ASSERT_TRUE(host->RunTo(kOsConfirmOptions));
  host->PressLeft();
  host->PressA();
  ASSERT_TRUE(host->RunTo(kOsMessagePromptCardFull));
  host->PressA();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_037", "MEMCARD_003"}));
  EXPECT_TRUE(StoredFile(L"Zentrova Options", "Options.dat").empty());
}

// Stored best times: -1 is no result, so neither side's -1 erases the other's time.
TEST_F(MemcardFlowsTest, ExtrasLoadMergesBestResults) {
  // The lower time wins, slot by slot: stored 100 against 200 gives 100, and 100 against 50 gives
  // 50. A side holding -1 yields to the other, as in slots 3 and 7, and slot 8 stays at -1 because
  // neither side has a time.
  LevelProgress stored;
  InitLevelProgress(stored);
  stored.slots[3].best = 100;
  stored.slots[4].best = 100;
  stored.slots[5].best = 100;
  stored.slots[6].allCollected = 1;
  ASSERT_TRUE(M().SaveExtras(stored));
  host->Run(2);
  LevelProgress& progress = host->app->levelProgress;
  progress.slots[4].best = 200;
  progress.slots[5].best = 50;
  progress.slots[7].best = 70;
  host->InFrontend();
  ASSERT_TRUE(M().StartExtrasLoad());
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(progress.slots[3].best, 100);
  EXPECT_EQ(progress.slots[4].best, 100);
  EXPECT_EQ(progress.slots[5].best, 50);
  EXPECT_EQ(progress.slots[6].allCollected, 1);
  EXPECT_EQ(progress.slots[7].best, 70);
  EXPECT_EQ(progress.slots[8].best, -1);
}

TEST_F(MemcardFlowsTest, ADamagedExtrasSaveIsReportedAndChangesNothing) {
  // One byte short of a whole save file. The load must refuse it and leave the progress in memory
  // alone, here the 9 in slot 2.
  host->Put(L"Zentrova Extras", "Unlock.dat", Bytes(4095, 0));
  host->app->levelProgress.slots[2].best = 9;
  host->InFrontend();
  ASSERT_TRUE(M().StartExtrasLoad());
  ASSERT_TRUE(host->RunTo(kElLoadFailed));
  host->PressA();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_053"}));
  EXPECT_EQ(host->app->levelProgress.slots[2].best, 9);
}

// In-game save.

class InGameSaveTest : public MemcardFlowsTest {
 protected:
  InGameSaveTest() { Enter(); }
  // Needed after each Start, which builds a new host. The pending level supplies the name that the
  // save text carries in its "Level=" line.
  void Enter() {
    host->InGame();
    host->app->breakdownScreen = std::make_unique<BreakdownScreen>();
    host->app->SetPendingLevel("Level1-1");
  }
  // Saves through the panel: `downs` rows down from the top, then accept; `overwrite`
  // answers the overwrite question with yes.
  void Save(int downs, bool overwrite) {
    ASSERT_TRUE(M().StartGameSave());
    ASSERT_TRUE(host->RunTo(kIsSavegameListPrompt));
    host->Run(20);  // the panel's move delay
    for (int i = 0; i < downs; ++i) {
      host->PressDown();
      // With the two ticks of the press, this puts eight ticks between one move and the next.
      host->Run(6);
    }
    host->PressA();
    if (overwrite) {
      ASSERT_TRUE(host->RunTo(kIsConfirmOverwritePrompt));
      host->PressLeft();
      host->PressA();
    }
    // Accepts whichever closing prompt appears, saved or failed, so one helper serves both
    // outcomes; the test reads the result from host->prompts. The 1200 ticks are 20 s, well beyond
    // the 3 s of the saving prompt.
    for (int i = 0; i < 1200 && M().active; ++i) {
      host->Tick();
      const FlowState* state = M().current.get();
      if (state != nullptr && state->phase == FlowState::kUpdate &&
          (state->stateId == kIsMessagePromptSaved || state->stateId == kIsMessagePromptFailed)) {
        host->PressA();
      }
    }
    ASSERT_FALSE(M().active);
  }
};

TEST_F(InGameSaveTest, ANewSaveIsWrittenWithItsExtras) {
  host->app->levelProgress.slots[0].best = 42;
  Save(0, false);
  ASSERT_EQ(host->prompts, Texts({"MEMCARD_005", "MEMCARD_007"}));
  EXPECT_GE(host->promptTicks[1] - host->promptTicks[0], 180);  // 3 s of App clock
  EXPECT_TRUE(host->app->breakdownScreen->saved);
  EXPECT_EQ(MenuMode, 4);
  const std::vector<std::wstring> names = Names();
  ASSERT_EQ(names.size(), 1u);
  const fs::path game = StoredFile(names[0], "Zentrova.dat");
  const fs::path extras = StoredFile(L"Zentrova Extras", "Unlock.dat");
  for (const fs::path& file : {game, extras}) {
    const Bytes bytes = Read(file);
    // A stored file is 4076 bytes of data followed by the 20 bytes of their SHA-1 digest.
    ASSERT_EQ(bytes.size(), 4096u) << file;
    char digest[41];
    // Each step writes two hex digits and a terminator. The last starts at 38 and ends at 40,
    // which just fits the 41 characters.
    for (int i = 0; i < 20; ++i) std::snprintf(digest + 2 * i, 3, "%02x", bytes[4076 + i]);
    EXPECT_EQ(Sha1(file, 4076), std::string(digest, 40)) << file;
  }
}

TEST_F(InGameSaveTest, TwentyFiveSavesLeaveNoNewSaveEntry) {
  GameSaves(25);
  ASSERT_TRUE(M().StartGameSave());
  ASSERT_TRUE(host->RunTo(kIsSavegameListPrompt));
  // 25 is the limit, so the list holds the saves alone, without the entry for a new one that would
  // make it 26.
  ASSERT_EQ(M().saveList.size(), 25u);
  for (const auto& entry : M().saveList) EXPECT_FALSE(entry->IsNewSave());
}

TEST_F(InGameSaveTest, OverwritingASameNamedSaveKeepsItsNameAndOneContainer) {
  Save(0, false);
  const std::vector<std::wstring> first = Names();
  ASSERT_EQ(first.size(), 1u);
  const fs::path oldFolder = StoredFile(first[0], "Zentrova.dat").parent_path();
  host->prompts.clear();
  // Different progress for the second save, so that the rewritten file can be told from the first.
  host->CarryProgress("Lives=1\n");
  Save(1, true);  // row 1: the existing save below the new-save entry
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_016", "MEMCARD_005", "MEMCARD_007"}));
  EXPECT_EQ(Names(), first);
  const fs::path stored = StoredFile(first[0], "Zentrova.dat");
  // The same folder as before: a save under an unchanged name is rewritten in its own container
  // and not replaced by a new one.
  EXPECT_EQ(stored.parent_path(), oldFolder);
  const Bytes bytes = Read(stored);
  ASSERT_EQ(bytes.size(), 4096u);
  // The text starts at byte 4 of the block. "Level=Level1-1" and its newline are 15 characters and
  // "Lives=1" with its newline 8, so it ends before byte 27.
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 27), "Level=Level1-1\nLives=1\n");
}

// The new save gets its own name and container, and "Old" is removed. Only the end state is
// checked here; the test with failing writes covers what remains when a step goes wrong.
TEST_F(InGameSaveTest, OverwritingUnderANewNameDropsTheOldSaveOnlyAfterTheWrite) {
  host->PutGameSave(L"Old", "Level=Level2-1\n");
  Save(1, true);
  const std::vector<std::wstring> names = Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0], L"Old");
}

TEST_F(InGameSaveTest, TwoSavesOfOneNameAreNeverOverwrittenByName) {
  host->PutGameSave(L"Twin", "Level=Level1-1\nA\n");
  Duplicate(L"Twin", "Zentrova.dat", host->Block(Bytes{'L', 'e', 'v', 'e', 'l', '=', 'B'}));
  Enter();
  // Row 0 is the new-save entry, so two steps down reach the second twin. The name cannot tell the
  // two apart, and the flow gives the failure prompt without ever showing the saving one.
  Save(2, true);
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_016", "MEMCARD_006"}));
  EXPECT_EQ(Names().size(), 2u);
}

// Each file operation of the writes failing in turn, over a save of the new save's own name
// (rewritten in its container) and of another name (replaced by a new container): a
// failure is never reported as saved, and the save being overwritten is still there, byte
// for byte, unless the host failed only after storing the new save whole.
TEST_F(InGameSaveTest, AFailingWriteNeverReportsSavedAndKeepsTheOldSave) {
  const std::wstring newName = L"Landing 0h 0m 0s";
  for (const std::wstring& oldName : {newName, std::wstring(L"Other")}) {
    int failures = 0;
    // Run n makes the n-th operation fail. The loop ends at the first run that reports saved with
    // no failure met, which means n has passed the last operation of the save; 200 is only a
    // bound.
    for (int failAt = 1; failAt < 200; ++failAt) {
      SCOPED_TRACE(failAt);
      fs::remove_all(folder.Path());
      disk.failAt = 0;
      disk.failed = false;
      Start();
      Enter();
      host->PutGameSave(oldName, "Level=Level1-1\nOld\n");
      const Bytes old = Read(StoredFile(oldName, "Zentrova.dat"));
      // Storing the old save went through the same disk. Counting restarts here so that failAt
      // refers to operations of the save under test.
      disk.changes = 0;
      disk.crash = false;
      disk.failAt = failAt;
      Save(1, true);
      // Kept before the flag is cleared. The failure is switched off so that the reads and checks
      // below work on a healthy disk.
      const bool failed = disk.failed;
      disk.failAt = 0;
      disk.failed = false;
      ASSERT_FALSE(host->prompts.empty());
      const std::string result = host->prompts.back();
      const Bytes stored = Read(StoredFile(newName, "Zentrova.dat"));
      // Size, digest and text must all match. When both saves share a name, the text is what tells
      // the new one, with "Lives=3", from the old one, with "Old".
      const bool newWhole = stored.size() == SaveBlockSize && VerifySaveBlock(*host->storage, stored) &&
                            std::string(stored.begin() + 4, stored.begin() + 27) == "Level=Level1-1\nLives=3\n";
      if (result == Text("MEMCARD_007")) {
        EXPECT_TRUE(newWhole);
        // A failure may still end in a saved report, but only with the new save whole, as checked
        // above; the loop then goes on to the next operation.
        if (!failed) break;
        continue;
      }
      ++failures;
      // A failure prompt without an injected failure would mean that the save went wrong by
      // itself.
      ASSERT_TRUE(failed);
      EXPECT_TRUE(result == Text("MEMCARD_006") || result == Text("MEMCARD_055"))
          << ::testing::PrintToString(host->prompts);
      if (result == Text("MEMCARD_006")) {
        EXPECT_TRUE(Read(StoredFile(oldName, "Zentrova.dat")) == old || newWhole);
        // No container of the failed write is left to list as an empty save.
        EXPECT_EQ(static_cast<std::size_t>(M().CountGameSaves()), Names().size());
      }
    }
    // Guards against a loop that passes because it hardly injected anything.
    EXPECT_GT(failures, 3);
  }
}

// The 300 exists only on the card and the 40 only in memory. Both must be in the file afterwards,
// so a game save has to merge with the stored extras instead of writing over them.
TEST_F(InGameSaveTest, BestTimesSurviveASaveOfAnotherLevel) {
  LevelProgress stored;
  InitLevelProgress(stored);
  stored.slots[5].best = 300;
  ASSERT_TRUE(M().SaveExtras(stored));
  host->Run(2);
  host->app->SetPendingLevel("Level2-1");
  host->app->levelProgress.slots[9].best = 40;
  Save(0, false);
  LevelProgress reread;
  InitLevelProgress(reread);
  ASSERT_TRUE(M().LoadExtras(reread));
  EXPECT_EQ(reread.slots[5].best, 300);
  EXPECT_EQ(reread.slots[9].best, 40);
}

// Load.

class LoadFlowTest : public MemcardFlowsTest {
 protected:
  // Goes as far as the choice of a save and, if asked, the yes to the question. What follows
  // differs between tests, so each runs the flow to its end itself.
  void Load(int downs, bool confirm) {
    ASSERT_TRUE(M().StartLoad());
    EXPECT_EQ(MenuMode, 2);
    ASSERT_TRUE(host->RunTo(kLSavegameListPrompt));
    for (int i = 0; i < downs; ++i) {
      host->PressDown();
      // With the two ticks of the press this is longer than the panel's repeat delay of eleven.
      host->Run(11);
    }
    host->PressA();
    if (confirm) {
      ASSERT_TRUE(host->RunTo(kLLoadConfirmPrompt));
      host->PressLeft();
      host->PressA();
    }
  }
};

TEST_F(LoadFlowTest, FromTheFrontEndTheGameStartsAtOnce) {
  host->PutGameSave(L"One", "Level=Level2-1\nLives=2\n");
  host->InFrontend();
  Load(0, false);
  ASSERT_TRUE(host->RunFlow());
  EXPECT_TRUE(host->prompts.empty());
  // The level name is taken from the "Level=" line, while the whole text, that line included, is
  // handed on as pending progress.
  EXPECT_STREQ(host->app->pendingLevel, "Level2-1");
  ASSERT_TRUE(host->app->progressText.pending);
  EXPECT_EQ(*host->app->progressText.pending, "Level=Level2-1\nLives=2\n");
  EXPECT_EQ(host->app->current, host->app->ingameContext);
  EXPECT_FALSE(host->frontend->idleSuspended);
  EXPECT_EQ(MenuMode, 0);
}

TEST_F(LoadFlowTest, InGameTheLoadAsksFirst) {
  host->PutGameSave(L"One", "Level=Level2-1\n");
  host->PutGameSave(L"Two", "Level=Level1-1\n");
  host->InGame();
  // One step down selects "Two", which is why Level1-1 is expected and not the Level2-1 of the
  // first row.
  Load(1, true);
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_028"}));
  EXPECT_STREQ(host->app->pendingLevel, "Level1-1");
  EXPECT_EQ(host->pauseFoldOuts, 1);
  EXPECT_FALSE(host->app->pauseMenu->open);
  EXPECT_EQ(MenuMode, 3);
}

TEST_F(LoadFlowTest, DeletingTheOnlyCorruptSaveEndsTheFlow) {
  host->Put(L"Broken", "Zentrova.dat", Bytes(4096, 0x11));
  host->InFrontend();
  Load(0, false);
  ASSERT_TRUE(host->RunTo(kLCorruptLoadFailedPrompt));
  // Left is yes, delete it. That empties the list, so the flow ends instead of going back to it.
  host->PressLeft();
  host->PressA();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_052"}));
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(host->app->progressText.pending);
}

TEST_F(LoadFlowTest, OfTwoSavesOfOneNameNeitherIsDeletedByMistake) {
  host->Put(L"Twin", "Zentrova.dat", Bytes(4096, 0x11));
  // An intact save under the damaged one's name. Deleting by name could hit either, so the flow
  // must refuse, say so, and return to the list with both still there.
  Duplicate(L"Twin", "Zentrova.dat", host->Block(Bytes{'L', 'e', 'v', 'e', 'l', '=', 'B'}));
  host->InFrontend();
  Load(0, false);
  ASSERT_TRUE(host->RunTo(kLCorruptLoadFailedPrompt));
  host->PressLeft();
  host->PressA();
  ASSERT_TRUE(host->RunTo(kLDeleteFailedPrompt));
  host->PressA();
  ASSERT_TRUE(host->RunTo(kLSavegameListPrompt));
  host->PressB();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_052", "MEMCARD_026"}));
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(LoadFlowTest, ASaveWithoutALevelHandsNoText) {
  // The block is properly signed, but it has no "Level=" line, and that alone brings up the prompt
  // for corrupt saves.
  host->PutGameSave(L"Nameless", "Lives=2\n");
  host->InFrontend();
  Load(0, false);
  ASSERT_TRUE(host->RunTo(kLCorruptLoadFailedPrompt));
  host->PressA();  // no: back to the list, nothing deleted
  ASSERT_TRUE(host->RunTo(kLSavegameListPrompt));
  host->PressB();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_FALSE(host->app->progressText.pending);
  EXPECT_EQ(Names().size(), 1u);
  // No change of context may be waiting either, so the player stays in the front end.
  EXPECT_EQ(host->app->pending, nullptr);
}

TEST_F(LoadFlowTest, NoSavesSaysSoAndEnds) {
  host->InFrontend();
  ASSERT_TRUE(M().StartLoad());
  ASSERT_TRUE(host->RunTo(kLNoGamesFoundPrompt));
  host->PressA();
  ASSERT_TRUE(host->RunFlow());
  EXPECT_EQ(host->prompts, Texts({"MEMCARD_051"}));
  // The panel must not keep the focus when there was nothing to list.
  EXPECT_FALSE(host->frontendPanel->active);
  EXPECT_TRUE(host->mainMenu.active) << "the main menu has the focus back";
}

}  // namespace
}  // namespace zov::game::app::testing
