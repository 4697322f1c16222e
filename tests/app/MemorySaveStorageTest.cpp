/*
 * Checks an in-memory save storage through its public calls: signatures, save containers,
 * enumeration, file reads and writes, and copies from the game's own files. Tests that need a
 * storage build a fresh one, so handle numbers and save ids start from 1 and can be compared with
 * exact values. The usual path is to create a save, append a file name to the root it returns,
 * open that, write and close. Closing a written handle is what triggers the store, which a
 * recording subclass counts or refuses. Because numbers are issued in order, adding or moving a
 * create or open call in a test shifts the values expected after it.
 */
#include "app/MemorySaveStorage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/SavePath.h"

namespace {

using namespace zov::game::app;

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  // Two hex digits and the terminator that snprintf writes.
  char digit[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digit, sizeof digit, "%02x", bytes[i]);
    text += digit;
  }
  return text;
}

// Feeds the message in pieces of at most `chunk` bytes, so a digest must not depend on how the
// bytes were split. The million-byte case takes 245 updates at 4096, the last with 576 bytes. An
// empty message makes no update at all. `chunk` must not be zero, or the loop would never advance.
std::string Digest(SaveStorage& storage, const std::string& message, std::size_t chunk) {
  const std::uint32_t handle = storage.CalculateSignatureBegin();
  for (std::size_t at = 0; at < message.size(); at += chunk) {
    const std::size_t n = std::min(chunk, message.size() - at);
    EXPECT_TRUE(storage.CalculateSignatureUpdate(handle, message.data() + at, static_cast<std::uint32_t>(n)));
  }
  std::uint8_t digest[20];
  EXPECT_TRUE(storage.CalculateSignatureEnd(handle, digest));
  return Hex(digest, 20);
}

// A storage that counts the stores it is asked for and can refuse them.
class RecordingStorage : public MemorySaveStorage {
 public:
  // Both count attempts: the increment runs before the result is chosen, so a refused store is
  // counted too.
  int persists = 0, removes = 0;
  bool failStores = false;
  bool PersistSave(SaveContainer&) override { return ++persists, !failStores; }
  bool RemoveSave(SaveContainer&) override { return ++removes, !failStores; }
};

// Opens the save if the name is taken and creates it otherwise. The root ends in a backslash, so
// callers append a file name directly.
std::string MakeSave(SaveStorage& storage, const std::wstring& name) {
  std::string root;
  EXPECT_EQ(storage.CreateSaveGame(name, OpenAlways, root), 0u);
  return root;
}

// The ASSERT macros return only from this helper, so a calling test runs on after a failure here.
// The write leaves a completion with key 1 queued, which matters to a test that polls completions.
void WriteWhole(SaveStorage& storage, const std::string& path, const std::string& text) {
  const std::uint32_t h = storage.CreateFile(path, CreateAlways);
  ASSERT_NE(h, InvalidSaveHandle);
  ASSERT_TRUE(storage.WriteFile(h, text.data(), static_cast<std::uint32_t>(text.size()), 1));
  ASSERT_TRUE(storage.CloseHandle(h));
}

std::string ReadWhole(SaveStorage& storage, const std::string& path) {
  const std::uint32_t h = storage.CreateFile(path, OpenExisting);
  if (h == InvalidSaveHandle) return "<none>";
  Bytes bytes;
  EXPECT_TRUE(storage.ReadFile(h, 0x10000, bytes));
  storage.CloseHandle(h);
  return std::string(bytes.begin(), bytes.end());
}

TEST(MemorySaveStorageTest, SignatureIsSha1OfTheGatheredBytes) {
  MemorySaveStorage storage;
  struct Case {
    std::string message;
    std::size_t chunk;
    const char* digest;
  };
  // The third message has 56 bytes: with SHA-1's padding byte and 8-byte length it comes to 65,
  // one more than a block, so the padding spills into a second block.
  const Case cases[] = {
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), 4096, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(storage, c.message, c.chunk), c.digest) << c.message.size();

  // An unknown handle cannot gather bytes, and ends as the digest of nothing.
  std::uint8_t digest[20];
  // The upper half matches that of issued signature handles, so the refusal rests on the number
  // never having been handed out.
  EXPECT_FALSE(storage.CalculateSignatureUpdate(0x5AD0FFFF, "x", 1));
  EXPECT_TRUE(storage.CalculateSignatureEnd(0x5AD0FFFF, digest));
  EXPECT_EQ(Hex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // A handle is gone after its end.
  const std::uint32_t h = storage.CalculateSignatureBegin();
  ASSERT_TRUE(storage.CalculateSignatureUpdate(h, "abc", 3));
  ASSERT_TRUE(storage.CalculateSignatureEnd(h, digest));
  EXPECT_FALSE(storage.CalculateSignatureUpdate(h, "abc", 3));
}

TEST(MemorySaveStorageTest, HandlesShareOneCounterAndAreNeverReused) {
  MemorySaveStorage storage;
  SaveGameFindData found;
  // A search that finds nothing uses up no number: the first file handle below still gets 1.
  EXPECT_EQ(storage.FindFirstSaveGame(found), InvalidSaveHandle);
  const std::string root = MakeSave(storage, L"A");
  EXPECT_EQ(root, "U:\\000000000001\\");
  // The upper part of a handle tells its kind (0x5AF file, 0x5AE enumeration, 0x5AD signature) and
  // the low digits come from the shared counter. Creating the save did not advance it, as save ids
  // are numbered separately.
  EXPECT_EQ(storage.CreateFile(root + "f", CreateNew), 0x5AF00001u);
  EXPECT_EQ(storage.FindFirstSaveGame(found), 0x5AE00002u);
  EXPECT_EQ(storage.CalculateSignatureBegin(), 0x5AD00003u);
  EXPECT_TRUE(storage.CloseHandle(0x5AF00001u));
  EXPECT_FALSE(storage.CloseHandle(0x5AF00001u));
  // Number 1 is free again after the close, yet the same file gets 4, so a stale handle cannot
  // reach a later opening.
  EXPECT_EQ(storage.CreateFile(root + "f", OpenExisting), 0x5AF00004u);
  // The signature handle is no file or enumeration handle.
  EXPECT_FALSE(storage.CloseHandle(0x5AD00003u));
  EXPECT_FALSE(storage.FindNextSaveGame(0x5AF00004u, found));
  EXPECT_EQ(storage.GetFileSize(0x5AE00002u), InvalidSaveHandle);
}

TEST(MemorySaveStorageTest, CreateSaveGameDispositions) {
  RecordingStorage storage;
  // A marker value: the calls that fail must leave the output path as it was.
  std::string path = "untouched";
  EXPECT_EQ(storage.CreateSaveGame(L"Save", OpenExisting, path), 3u);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(storage.CreateSaveGame(L"Save", CreateNew, path), 0u);
  EXPECT_EQ(path, "U:\\000000000001\\");
  EXPECT_EQ(storage.persists, 1);
  path = "untouched";
  EXPECT_EQ(storage.CreateSaveGame(L"Save", CreateNew, path), 183u);
  EXPECT_EQ(path, "untouched");
  // Opening an existing save stores nothing. The count of 2 further down comes from the creations
  // of "Save" and "save" alone.
  EXPECT_EQ(storage.CreateSaveGame(L"Save", OpenAlways, path), 0u);
  EXPECT_EQ(path, "U:\\000000000001\\");
  EXPECT_EQ(storage.CreateSaveGame(L"save", OpenAlways, path), 0u);  // names compare exactly
  EXPECT_EQ(path, "U:\\000000000002\\");
  EXPECT_EQ(storage.persists, 2);
  // An unknown name is turned down before the store is asked, so `removes` is 1 after both
  // deletions.
  EXPECT_EQ(storage.DeleteSaveGame(L"Nothing"), 2u);
  EXPECT_EQ(storage.DeleteSaveGame(L"Save"), 0u);
  EXPECT_EQ(storage.removes, 1);
  // The same name gets a new id after deletion, since ids are not reused either.
  EXPECT_EQ(storage.CreateSaveGame(L"Save", CreateNew, path), 0u);
  EXPECT_EQ(path, "U:\\000000000003\\");
}

TEST(MemorySaveStorageTest, EnumerationFollowsTheSnapshotByName) {
  MemorySaveStorage storage;
  MakeSave(storage, L"One");
  MakeSave(storage, L"Two");
  MakeSave(storage, L"Three");
  SaveGameFindData found;
  const std::uint32_t h = storage.FindFirstSaveGame(found);
  EXPECT_EQ(found.id, "000000000001");
  EXPECT_EQ(found.path, "U:\\000000000001\\");
  EXPECT_EQ(found.name, L"One");
  ASSERT_EQ(storage.DeleteSaveGame(L"Two"), 0u);
  MakeSave(storage, L"Four");  // not in the snapshot
  // The snapshot holds One, Two and Three. Two no longer exists when its turn comes, so the search
  // steps over it to Three instead of ending.
  ASSERT_TRUE(storage.FindNextSaveGame(h, found));
  EXPECT_EQ(found.name, L"Three");
  EXPECT_EQ(found.id, "000000000003");
  EXPECT_FALSE(storage.FindNextSaveGame(h, found));
  storage.FindClose(h);
  EXPECT_FALSE(storage.FindNextSaveGame(h, found));
}

TEST(MemorySaveStorageTest, FileDispositionsAndPathCase) {
  MemorySaveStorage storage;
  const std::string root = MakeSave(storage, L"S");
  WriteWhole(storage, root + "Zentrova.dat", "abc");
  EXPECT_EQ(ReadWhole(storage, "u:\\000000000001\\ZENTROVA.DAT"), "abc");
  EXPECT_TRUE(storage.FileExists("U:\\000000000001\\zentrova.DAT"));

  storage.CloseHandle(storage.CreateFile(root + "zentrova.dat", OpenAlways));
  EXPECT_EQ(ReadWhole(storage, root + "Zentrova.dat"), "abc");
  storage.CloseHandle(storage.CreateFile(root + "zentrova.dat", TruncateExisting));  // like open always
  EXPECT_EQ(ReadWhole(storage, root + "Zentrova.dat"), "abc");
  storage.CloseHandle(storage.CreateFile(root + "ZENTROVA.DAT", CreateAlways));
  EXPECT_EQ(ReadWhole(storage, root + "Zentrova.dat"), "");
  // Files are keyed by their lower-case name, while `name` keeps the spelling given by the
  // CreateAlways above.
  EXPECT_EQ(storage.Containers()[0].files.at("zentrova.dat").name, "ZENTROVA.DAT");

  const std::string refused[] = {
      root + "missing.dat",            // open existing, no such file
      "c:\\000000000001\\x",           // not a save path
      "U:\\000000000009\\x",           // no such save
      root,                            // no file name
      "U:\\000000000001",              // no backslash: the whole text is the id
      "U:\\",                          // too short
  };
  for (const std::string& path : refused) EXPECT_EQ(storage.CreateFile(path, OpenExisting), InvalidSaveHandle) << path;
  // CreateAlways makes a missing file but not a missing save.
  EXPECT_EQ(storage.CreateFile("U:\\000000000009\\x", CreateAlways), InvalidSaveHandle);
  EXPECT_FALSE(storage.FileExists(root + "missing.dat"));
}

TEST(MemorySaveStorageTest, SplitSavePath) {
  struct Case {
    const char* path;
    bool isSave;
    const char* id;
    const char* file;
  };
  // The split drops the first three characters without judging the drive, then cuts at the first
  // backslash: "u:\abc\dir\file" gives "abc" and "dir\file". Hence "d:\abc\x" still splits
  // although it is no save path.
  const Case cases[] = {
      {"U:\\000000000001\\Zentrova.dat", true, "000000000001", "Zentrova.dat"},
      {"u:\\abc\\dir\\file", true, "abc", "dir\\file"},
      {"U:\\abc", true, "abc", ""},
      {"U:\\", true, "", ""},
      {"U:", false, "", ""},
      {"d:\\abc\\x", false, "abc", "x"},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that both outputs are overwritten, even for a path too short to
    // split.
    std::string id = "junk", file = "junk";
    SplitSavePath(c.path, id, file);
    EXPECT_EQ(IsSavePath(c.path), c.isSave) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

TEST(MemorySaveStorageTest, ReadsAndWritesFollowThePosition) {
  MemorySaveStorage storage;
  const std::string root = MakeSave(storage, L"S");
  WriteWhole(storage, root + "f", std::string(100, 'x'));
  std::uint32_t h = storage.CreateFile(root + "f", OpenExisting);
  Bytes bytes;
  ASSERT_TRUE(storage.ReadFile(h, 4096, bytes));
  EXPECT_EQ(bytes.size(), 100u);
  // Reading at the end of the file succeeds with no bytes, and the buffer is replaced rather than
  // appended to.
  ASSERT_TRUE(storage.ReadFile(h, 4096, bytes));
  EXPECT_TRUE(bytes.empty());
  storage.CloseHandle(h);

  // A handle keeps its position when another one empties the file; its next write fills the
  // bytes before it with zeros.
  h = storage.CreateFile(root + "f", CreateAlways);
  ASSERT_TRUE(storage.WriteFile(h, "abcd", 4, 7));
  storage.CloseHandle(storage.CreateFile(root + "f", CreateAlways));
  // The position is still 4 after the other handle emptied the file, so two bytes land at 4 and 5
  // and the size becomes 6.
  ASSERT_TRUE(storage.WriteFile(h, "ef", 2, 8));
  EXPECT_EQ(storage.GetFileSize(h), 6u);
  storage.CloseHandle(h);
  // The length is passed because a string built from the bare literal would stop at its first zero
  // byte.
  EXPECT_EQ(ReadWhole(storage, root + "f"), std::string("\0\0\0\0ef", 6));
}

TEST(MemorySaveStorageTest, WritesCompleteInOrderAndStoreOnClose) {
  RecordingStorage storage;
  const std::string root = MakeSave(storage, L"S");
  // Creating the save has already stored once, so later counts are taken relative to this.
  const int afterCreate = storage.persists;

  const std::uint32_t written = storage.CreateFile(root + "a", CreateAlways);
  const std::uint32_t idle = storage.CreateFile(root + "b", CreateAlways);
  ASSERT_TRUE(storage.WriteFile(written, "12345", 5, 0xE0230));
  ASSERT_TRUE(storage.WriteFile(written, "6", 1, 2));
  EXPECT_EQ(storage.persists, afterCreate);  // nothing stored before the close
  ASSERT_TRUE(storage.CloseHandle(idle));
  EXPECT_EQ(storage.persists, afterCreate);  // an unwritten handle stores nothing
  ASSERT_TRUE(storage.CloseHandle(written));
  EXPECT_EQ(storage.persists, afterCreate + 1);

  // A write to a save deleted meanwhile still completes, and its close stores nothing.
  const std::uint32_t orphan = storage.CreateFile(root + "a", OpenExisting);
  ASSERT_EQ(storage.DeleteSaveGame(L"S"), 0u);
  ASSERT_TRUE(storage.WriteFile(orphan, "x", 1, 3));
  EXPECT_EQ(storage.GetFileSize(orphan), 0u);
  ASSERT_TRUE(storage.CloseHandle(orphan));
  EXPECT_EQ(storage.persists, afterCreate + 1);

  WriteCompletion done;
  // Completions come back in the order of the writes, each with the caller's key and byte count,
  // including the write to the deleted save.
  const std::uint32_t expected[][2] = {{0xE0230, 5}, {2, 1}, {3, 1}};
  for (const auto& e : expected) {
    ASSERT_TRUE(storage.PollWriteCompletion(done));
    EXPECT_EQ(done.key, e[0]);
    EXPECT_EQ(done.bytes, e[1]);
    EXPECT_EQ(done.error, 0u);
  }
  EXPECT_FALSE(storage.PollWriteCompletion(done));
}

TEST(MemorySaveStorageTest, StoresThatFailAreReported) {
  RecordingStorage storage;
  const std::string root = MakeSave(storage, L"Kept");
  // The comma expression fills `out` and then yields true. With a working reader, the failed copy
  // below can only come from the refused store.
  storage.SetFileReader([](const std::string&, Bytes& out) { return out = {1, 2}, true; });
  // Set after "Kept" is made, because that creation needs a store that succeeds.
  storage.failStores = true;

  std::string path = "untouched";
  EXPECT_EQ(storage.CreateSaveGame(L"New", CreateNew, path), SaveErrorWriteFault);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(storage.Containers().size(), 1u);  // the new save does not exist

  const std::uint32_t h = storage.CreateFile(root + "a", CreateAlways);
  ASSERT_TRUE(storage.WriteFile(h, "x", 1, 1));
  EXPECT_FALSE(storage.CloseHandle(h));
  EXPECT_EQ(storage.GetFileSize(h), InvalidSaveHandle);  // closed all the same
  EXPECT_FALSE(storage.CopyFile("d:\\icon.xbx", root + "saveimage.xbx"));
  EXPECT_EQ(storage.DeleteSaveGame(L"Kept"), SaveErrorWriteFault);
  // A refused removal leaves the save in place.
  EXPECT_EQ(storage.Containers().size(), 1u);

  storage.failStores = false;
  EXPECT_EQ(storage.CreateSaveGame(L"New", CreateNew, path), 0u);
  EXPECT_EQ(path, "U:\\000000000003\\");  // the failed save's number stays used
}

TEST(MemorySaveStorageTest, CopyFileAsksTheReaderForTheGamePath) {
  RecordingStorage storage;
  const std::string root = MakeSave(storage, L"S");
  std::string asked;
  EXPECT_FALSE(storage.CopyFile("d:\\icon.xbx", root + "saveimage.xbx"));  // no reader yet
  storage.SetFileReader([&](const std::string& path, Bytes& out) {
    asked = path;
    if (path == "missing") return false;
    // The contents are the path itself, so reading the copy back also proves that the reader's
    // bytes were written.
    out = Bytes(path.begin(), path.end());
    return true;
  });
  // A drive prefix and leading backslashes are dropped and the remaining backslashes become
  // slashes: "\\menu\a.xbx" is asked for as "menu/a.xbx".
  const std::pair<const char*, const char*> cases[] = {
      {"d:\\SaveGameIcons\\saveimage.xbx", "SaveGameIcons/saveimage.xbx"},
      {"D:/SaveGameIcons/x.xbx", "SaveGameIcons/x.xbx"},
      {"\\\\menu\\a.xbx", "menu/a.xbx"},
      {"plain.xbx", "plain.xbx"},
  };
  for (const auto& [source, expected] : cases) {
    // A copy stores once by itself, with no handle for the caller to close.
    const int before = storage.persists;
    ASSERT_TRUE(storage.CopyFile(source, root + "SaveImage.xbx")) << source;
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(ReadWhole(storage, root + "saveimage.xbx"), expected);
    EXPECT_EQ(storage.persists, before + 1);
  }
  EXPECT_EQ(storage.Containers()[0].files.at("saveimage.xbx").name, "SaveImage.xbx");
  EXPECT_FALSE(storage.CopyFile("missing", root + "saveimage.xbx"));
  // The reader would answer "a", so these three fail on the target: no save path, no such save, no
  // file name.
  EXPECT_FALSE(storage.CopyFile("a", "c:\\x"));
  EXPECT_FALSE(storage.CopyFile("a", "U:\\000000000009\\x"));
  EXPECT_FALSE(storage.CopyFile("a", root));
}

}  // namespace
