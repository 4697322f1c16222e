// The memory-card manager's save files over the host save folder: the edge cases of the
// block layout, a check of the digest with sha1sum, and every file operation of a write
// failing in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/IngameContext.h"
#include "app/SaveBlock.h"
#include "tests/app/FaultyFileSystem.h"
#include "tests/app/MenuTestHost.h"
#include "tests/fixtures/StandInPlayer.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app::testing {
namespace {

namespace fs = std::filesystem;

// A loaded level as the in-game save finds it: a player, and the progress the level carries
// still pending, which its session writes below the "Level=" line.
struct TextLevel {
  TextLevel() {
    level.session = std::make_unique<Session>(&level.options, &level, nullptr);
    session = level.session.get();
    level.level->Name = "Level1-1";
    level.level->Player = &player;
    Carry("Lives=3\n");
  }
  ~TextLevel() { level.level->Player = nullptr; }
  void Carry(std::string text) { level.level->ProgressText->pending = std::move(text); }
  fixtures::StandInPlayer player;
  LoadedLevel level;
  Session* session;
};

class LevelContext : public IngameContext {
 public:
  using IngameContext::IngameContext;
  bool Update() override { return true; }
  void Draw(float) override {}
  bool Enter() override { return true; }
  void Leave() override {}
};

class TestDisk : public test::FaultyFileSystem {
 public:
  bool FreeSpace(const fs::path& path, std::uint64_t& available) override {
    if (free == 0) return DiskFileSystem::FreeSpace(path, available);
    available = free;
    return true;
  }
  std::uint64_t free = 0;
};

class MemcardSavesTest : public ::testing::Test {
 protected:
  MemcardSavesTest() { Start(); }

  void Start() {
    host.reset();
    host = std::make_unique<MenuHost>(fixtures::MenuFiles(), nullptr, &folder.Path(), &disk);
    ingame = std::make_unique<LevelContext>(host->app.get());
    host->app->ingameContext = ingame.get();
  }
  void StartLevel() { ingame->loadedLevel = &level.level; }  // the level the in-game context would have loaded
  MemcardManager& M() { return host->Manager(); }

  // A container holding `file` with these exact bytes, stored at once.
  void Put(const std::wstring& container, const std::string& file, const Bytes& bytes) {
    std::string root;
    ASSERT_EQ(host->storage->CreateSaveGame(container, OpenAlways, root), 0u);
    const std::uint32_t h = host->storage->CreateFile(root + file, CreateAlways);
    ASSERT_TRUE(host->storage->WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 7));
    ASSERT_TRUE(host->storage->CloseHandle(h));
  }
  // A signed block whose length field says `length`, over `payload`.
  Bytes Block(std::uint32_t length, const Bytes& payload) {
    Bytes block(SaveBlockSize, 0);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::memcpy(block.data() + 4, payload.data(), std::min(payload.size(), SaveBlockMaxPayload));
    EXPECT_TRUE(SignSaveBlock(*host->storage, block));
    return block;
  }
  // Runs the write to its completion, as the next active tick does.
  bool Complete(bool queued) {
    if (queued) M().PollSaveWrite();
    return queued && M().ioStatus == MemcardManager::kIoDone;
  }
  std::string GameSavePath(const std::wstring& name) {
    std::string root;
    EXPECT_EQ(host->storage->CreateSaveGame(name, OpenExisting, root), 0u);
    return root + "Zentrova.dat";
  }

  fixtures::TempDir folder;
  TestDisk disk;
  TextLevel level;
  std::unique_ptr<MenuHost> host;
  std::unique_ptr<LevelContext> ingame;
};

OptionsBlock SampleOptions() {
  OptionsBlock options{};
  options.speechVolume = 0.5f;
  options.musicVolume = 0.25f;
  options.effectsVolume = 0.125f;
  options.screenOffsetX = 3.0f;
  options.screenOffsetY = -2.0f;
  options.flags[2] = 1;
  for (LevelRecord& record : options.levelRecords) record.value = 7;
  return options;
}

TEST_F(MemcardSavesTest, OptionsShorterThanTheBlockAreZeroFilled) {
  const OptionsBlock options = SampleOptions();
  Bytes payload(sizeof options);
  std::memcpy(payload.data(), &options, sizeof options);
  Put(L"Zentrova Options", "Options.dat", Block(100, payload));

  ASSERT_TRUE(M().LoadOptions());
  EXPECT_EQ(M().ioStatus, MemcardManager::kIoDone);
  EXPECT_EQ(host->app->speechVolume, 0.5f);
  EXPECT_EQ(host->app->screenOffsetY, -2.0f);
  // Bytes 100 on were written but lie past the length: they load as zero.
  EXPECT_EQ(host->app->levelRecords[2].value, 7);  // bytes 76 to 99
  EXPECT_EQ(host->app->levelRecords[5].value, 0);
}

TEST_F(MemcardSavesTest, ExtrasOfTheWrongLengthFailButAreRead) {
  Bytes payload(120, 0);
  payload[0] = 1;
  payload[1] = 42;
  payload[5 * 23 + 1] = 1;
  payload[5 * 23 + 4] = 0x7F;
  Put(L"Zentrova Extras", "Unlock.dat", Block(119, payload));
  LevelProgress records{};
  EXPECT_FALSE(M().LoadExtras(records));
  EXPECT_EQ(M().ioStatus, MemcardManager::kIoFailed);
  EXPECT_FALSE(M().lastReadCorrupt);
  EXPECT_EQ(records.slots[0].allCollected, 1);
  EXPECT_EQ(records.slots[0].best, 42);
  EXPECT_EQ(records.slots[23].best, 1);  // byte 119 lies past the length

  Put(L"Zentrova Extras", "Unlock.dat", Block(120, payload));
  EXPECT_TRUE(M().LoadExtras(records));
  EXPECT_EQ(records.slots[23].best, 0x7F000001);
}

TEST_F(MemcardSavesTest, OnlyAMissingGameSaveCountsAsCorrupt) {
  LevelProgress records{};
  EXPECT_FALSE(M().LoadOptions());
  EXPECT_FALSE(M().LoadExtras(records));
  EXPECT_FALSE(M().lastReadCorrupt);
  Bytes payload;
  EXPECT_FALSE(M().LoadGameSave("U:\\000000000001\\Zentrova.dat", payload));
  EXPECT_TRUE(M().lastReadCorrupt);
}

TEST_F(MemcardSavesTest, DamagedGameSavesLoadAsCorrupt) {
  const Bytes text(100, 'x');
  const Bytes good = Block(100, text);
  Bytes flipped = good;
  flipped[50] ^= 1;
  const Bytes shortFile(good.begin(), good.end() - 1);
  const Bytes overLong = Block(4073, text);  // signed, but the length runs into the digest
  struct Case {
    const char* what;
    Bytes file;
    bool loads;
  } cases[] = {{"sound", good, true},
               {"flipped byte", flipped, false},
               {"4095 bytes", shortFile, false},
               {"length 4073", overLong, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(L"Game", "Zentrova.dat", c.file);
    Bytes payload;
    EXPECT_EQ(M().LoadGameSave(GameSavePath(L"Game"), payload), c.loads);
    EXPECT_EQ(M().lastReadCorrupt, !c.loads);
    EXPECT_EQ(payload.size(), c.loads ? text.size() : 0u);
  }
}

TEST_F(MemcardSavesTest, RoomForAGameSave) {
  disk.free = 65536;
  Put(L"Zentrova Extras", "Unlock.dat", Block(120, Bytes(120, 0)));
  for (int i = 0; i < 24; ++i) Put(L"Save " + std::to_wstring(i), "Zentrova.dat", Block(4, Bytes(4, 'a')));
  Put(L"No game file", "other.dat", Bytes(10, 0));
  EXPECT_EQ(M().CountGameSaves(), 24);
  EXPECT_TRUE(M().HasRoomForGameSave());
  disk.free = 65535;
  EXPECT_FALSE(M().HasRoomForGameSave());
  disk.free = 1 << 20;
  Put(L"Save 24", "Zentrova.dat", Block(4, Bytes(4, 'a')));
  EXPECT_FALSE(M().HasRoomForGameSave());
}

TEST_F(MemcardSavesTest, GameSaveRoundTripWithTheFirstFreeName) {
  StartLevel();
  level.session->ageHours = 1;  // the session clock so far
  level.session->ageSeconds = 125.6f;
  host->app->SetPendingLevel("Level1-1");
  Put(L"Landing 1h 2m 6s", "Zentrova.dat", Block(4, Bytes(4, 'a')));
  Put(L"Landing 1h 2m 6s (2)", "Zentrova.dat", Block(4, Bytes(4, 'a')));

  ASSERT_TRUE(Complete(M().WriteGameSave()));
  EXPECT_EQ(M().savingEntry->levelKey, "Level1-1");
  Bytes payload;
  ASSERT_TRUE(M().LoadGameSave(GameSavePath(L"Landing 1h 2m 6s (3)"), payload));
  EXPECT_EQ(std::string(payload.begin(), payload.end()), "Level=Level1-1\nLives=3\n");
}

TEST_F(MemcardSavesTest, GameSavePayloadLimits) {
  StartLevel();
  for (std::size_t size : {std::size_t{4072}, std::size_t{4073}}) {
    SCOPED_TRACE(size);
    level.Carry(std::string(size - 15, 'p'));  // below "Level=Level1-1\n"
    const bool fits = size <= SaveBlockMaxPayload;
    EXPECT_EQ(Complete(M().WriteGameSave()), fits);
    EXPECT_EQ(M().ioStatus, fits ? MemcardManager::kIoDone : MemcardManager::kIoFailed);
  }
  // Only the save that fitted was written; it fills the block up to the digest.
  std::vector<std::wstring> names;
  M().ListGameSaveNames(names);
  ASSERT_EQ(names.size(), 1u);
  Bytes payload;
  ASSERT_TRUE(M().LoadGameSave(GameSavePath(names[0]), payload));
  EXPECT_EQ(payload.size(), 4072u);
}

TEST_F(MemcardSavesTest, AGameSaveWithoutALevelWritesNothing) {
  EXPECT_FALSE(M().WriteGameSave());
  EXPECT_EQ(M().ioStatus, MemcardManager::kIoFailed);
  std::vector<std::wstring> names;
  M().ListGameSaveNames(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(MemcardSavesTest, WrittenOptionsCheckAgainstSha1sum) {
  host->app->speechVolume = 0.5f;
  ASSERT_TRUE(Complete(M().WriteOptions()));
  std::string path;
  ASSERT_TRUE(M().FindSaveFile("Zentrova Options", "Options.dat", &path));
  const std::string id = path.substr(3, 12);
  const fs::path file = folder.Path() / id / "Options.dat";
  const auto bytes = fixtures::ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), SaveBlockSize);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 532);
  const std::string command = "head -c 4076 '" + file.string() + "' | sha1sum";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  std::string digest;
  for (std::size_t i = 4076; i < 4096; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
    digest += hex;
  }
  EXPECT_EQ(std::string(line, 40), digest);
  // The icon came along.
  EXPECT_TRUE(fs::exists(folder.Path() / id / "saveimage.xbx"));
}

// Each file operation of the options write failing in turn: the write reports failure,
// and the folder as the next start loads it holds the old options or the new, whole.
TEST_F(MemcardSavesTest, AFailedWriteKeepsTheOldOrTheNewOptionsWhole) {
  host->app->speechVolume = 0.25f;
  ASSERT_TRUE(Complete(M().WriteOptions()));
  int reported = 0;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    Start();
    disk.changes = 0;
    disk.failed = false;
    disk.failAt = failAt;
    host->app->speechVolume = 0.5f;
    // A failure after the new version took its place (removing the old one) still stores it.
    const bool written = Complete(M().WriteOptions());
    if (!disk.failed) {
      EXPECT_TRUE(written);
    }
    reported += written ? 0 : 1;
    const bool failed = disk.failed;
    disk.failAt = 0;
    disk.failed = false;
    Start();
    host->app->speechVolume = 0.0f;
    ASSERT_TRUE(M().LoadOptions());
    if (written) {
      EXPECT_EQ(host->app->speechVolume, 0.5f);
    } else {
      EXPECT_TRUE(host->app->speechVolume == 0.25f || host->app->speechVolume == 0.5f);
    }
    if (!failed) break;
    // Back to the old options for the next round.
    host->app->speechVolume = 0.25f;
    ASSERT_TRUE(Complete(M().WriteOptions()));
  }
  EXPECT_GT(reported, 10);
}

// A second run of the program on the same folder, started before either run stored its
// settings: each run's extras and options are kept in a save of their own, also when both
// write at once, and the next start loads the save with the lower id.
TEST_F(MemcardSavesTest, TwoRunsOnOneFolderKeepEachRunsSettings) {
  LevelProgress mine, theirs;
  InitLevelProgress(mine);
  InitLevelProgress(theirs);
  mine.slots[0] = {1, 100};
  theirs.slots[1] = {1, 200};
  {
    MenuHost other(fixtures::MenuFiles(), nullptr, &folder.Path());
    MemcardManager& them = other.Manager();
    ASSERT_TRUE(Complete(M().SaveExtras(mine)));
    ASSERT_TRUE(them.SaveExtras(theirs));
    them.PollSaveWrite();
    EXPECT_EQ(them.ioStatus, MemcardManager::kIoDone);

    // This run's options write is pending when the other run stores its own under the same
    // id: this one fails and leaves the other's alone, and written again it is stored.
    host->app->speechVolume = 0.25f;
    other.app->speechVolume = 0.75f;
    ASSERT_TRUE(M().WriteOptions());
    ASSERT_TRUE(them.WriteOptions());
    them.PollSaveWrite();
    EXPECT_EQ(them.ioStatus, MemcardManager::kIoDone);
    EXPECT_FALSE(Complete(true));
    ASSERT_TRUE(Complete(M().WriteOptions()));
  }

  // Every save is in the folder, in the order the runs stored them.
  std::vector<std::pair<std::wstring, Bytes>> saves;
  const auto folderNow = host->Reload();
  for (const SaveContainer& save : folderNow->Containers()) {
    const auto data = save.files.find(save.files.count("unlock.dat") ? "unlock.dat" : "options.dat");
    ASSERT_NE(data, save.files.end());
    Bytes payload;
    ASSERT_TRUE(SaveBlockPayload(data->second.bytes, payload));
    saves.emplace_back(save.name, payload);
  }
  ASSERT_EQ(saves.size(), 4u);
  EXPECT_EQ(saves[0].first, L"Zentrova Extras");
  EXPECT_EQ(saves[0].second[1], 100);
  EXPECT_EQ(saves[1].first, L"Zentrova Extras");
  EXPECT_EQ(saves[1].second[6], 200);
  EXPECT_EQ(saves[2].first, L"Zentrova Options");
  EXPECT_EQ(saves[3].first, L"Zentrova Options");

  Start();
  LevelProgress loaded;
  ASSERT_TRUE(M().LoadExtras(loaded));
  EXPECT_EQ(loaded.slots[0].best, 100);
  EXPECT_EQ(loaded.slots[1].best, -1);
  ASSERT_TRUE(M().LoadOptions());
  EXPECT_EQ(host->app->speechVolume, 0.75f);
}

}  // namespace
}  // namespace zov::game::app::testing
