#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zov::game::app {

// Names in the save folder are UTF-8 on every host, so the ASCII names of the memory-card
// code and any other name round-trip unchanged.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The file operations the host save folder is built on. Every operation answers false on
// failure and never throws; tests put a double behind it that fails a chosen operation.
class SaveFileSystem {
 public:
  enum class EntryKind { File, Folder, Other };
  struct Entry {
    std::filesystem::path name;  // the entry's own name, not the full path
    EntryKind kind = EntryKind::Other;
  };

  virtual ~SaveFileSystem() = default;

  // The folder's entries in the order the file system lists them. Entries that vanish while
  // the folder is listed are left out; `error` names any other failure.
  virtual bool ListFolder(const std::filesystem::path& folder, std::vector<Entry>& out, std::string& error) = 0;
  virtual bool Exists(const std::filesystem::path& path) = 0;
  virtual bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out) = 0;

  // Creates the folder and any missing parents; true when it exists afterwards.
  virtual bool CreateFolders(const std::filesystem::path& folder) = 0;
  // Creates or replaces the file, and returns once its bytes are on the disk.
  virtual bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) = 0;
  // Makes the folder's own entries (creations, renames) durable.
  virtual bool SyncFolder(const std::filesystem::path& folder) = 0;
  // Moves a file or folder to a name that does not exist yet.
  virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes a file or a folder with everything in it; true when it is gone (or never was).
  virtual bool RemoveAll(const std::filesystem::path& path) = 0;
  // Copies a file, or a folder with everything in it, to a name that does not exist yet.
  virtual bool Copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual bool FreeSpace(const std::filesystem::path& path, std::uint64_t& available) = 0;
};

}  // namespace zov::game::app
