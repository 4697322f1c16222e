/*
 * Implements SaveFileSystem on the machine's own disk and holds no data members, so each call
 * stands alone and reports success through its return value.
 */
#pragma once
#include "app/SaveFileSystem.h"

namespace zov::game::app {

// The real file system, with writes flushed to the disk before they count as done.
class DiskFileSystem : public SaveFileSystem {
 public:
  bool ListFolder(const std::filesystem::path& folder, std::vector<Entry>& out, std::string& error) override;
  bool Exists(const std::filesystem::path& path) override;
  bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out) override;
  bool CreateFolders(const std::filesystem::path& folder) override;
  bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) override;
  // WriteFile and Rename do not sync the parent folder; call this afterwards when the new name
  // itself has to survive a power loss.
  bool SyncFolder(const std::filesystem::path& folder) override;
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RemoveAll(const std::filesystem::path& path) override;
  bool Copy(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool FreeSpace(const std::filesystem::path& path, std::uint64_t& available) override;
};

}  // namespace zov::game::app
