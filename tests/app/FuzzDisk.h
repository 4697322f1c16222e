#pragma once
// A save folder's disk for the fuzz harnesses, going bad on request.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/DiskFileSystem.h"

namespace zov::game::app::testing {

// The disk, going bad on request. A full disk says how little room is left and cuts every
// write short; a read-only one refuses every change; a refused rename fails renames only;
// a cut fails the n-th change from now halfway and then works again; a crash fails the n-th
// change halfway and everything after it, as a program that died there.
class FuzzDisk : public DiskFileSystem {
 public:
  enum class Mode { kHealthy, kFull, kReadOnly, kRenameRefused, kCut, kCrash };

  // `changes` counts every change asked of any disk the run makes, refused or not: while it
  // stands still the folder holds what it held.
  explicit FuzzDisk(std::uint64_t* changes = nullptr) : changes_(changes) {}

  void Set(Mode m, int n) {
    mode = m;
    countdown = n;
  }
  bool Dead() const { return dead; }

  bool ListFolder(const std::filesystem::path& folder, std::vector<Entry>& out, std::string& error) override {
    if (dead) {
      error = "the program has ended";
      return false;
    }
    return DiskFileSystem::ListFolder(folder, out, error);
  }
  bool Exists(const std::filesystem::path& path) override { return !dead && DiskFileSystem::Exists(path); }
  bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out) override { return !dead && DiskFileSystem::ReadFile(path, out); }
  bool CreateFolders(const std::filesystem::path& folder) override { return Change(false) && DiskFileSystem::CreateFolders(folder); }
  // Writes reach the file but are not flushed, and syncs only count: flushing proves nothing
  // about a simulated crash, and would cost most of the run's time.
  bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) override {
    if (Change(true)) return Put(path, bytes.data(), bytes.size());
    if (partial) Put(path, bytes.data(), bytes.size() / 2);
    return false;
  }
  bool SyncFolder(const std::filesystem::path&) override { return Change(false); }
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    Count();
    if (mode == Mode::kRenameRefused) return false;
    return Change(false) && DiskFileSystem::Rename(from, to);
  }
  bool RemoveAll(const std::filesystem::path& path) override {
    if (Change(true)) return DiskFileSystem::RemoveAll(path);
    if (partial) {
      // A removal cut short takes one file of the folder.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec)) {
          std::filesystem::remove(entry.path(), ec);
          break;
        }
      }
    }
    return false;
  }
  bool Copy(const std::filesystem::path& from, const std::filesystem::path& to) override { return Change(false) && DiskFileSystem::Copy(from, to); }
  bool FreeSpace(const std::filesystem::path& path, std::uint64_t& available) override {
    if (dead) return false;
    if (mode == Mode::kFull) {
      available = static_cast<std::uint64_t>(countdown) * 512u;
      return true;
    }
    return DiskFileSystem::FreeSpace(path, available);
  }

  Mode mode = Mode::kHealthy;
  int countdown = 0;

 private:
  static bool Put(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out.flush());
  }
  // Whether the change may go ahead; `partial` says whether a refused one leaves half its work.
  bool Change(bool halfway) {
    Count();
    partial = false;
    if (dead) return false;
    switch (mode) {
      case Mode::kHealthy:
      case Mode::kRenameRefused:
        return true;
      case Mode::kReadOnly:
        return false;
      case Mode::kFull:
        partial = halfway;
        return false;
      case Mode::kCut:
      case Mode::kCrash:
        if (--countdown > 0) return true;
        partial = halfway;
        if (mode == Mode::kCrash) {
          dead = true;
        } else {
          mode = Mode::kHealthy;
        }
        return false;
    }
    return true;
  }

  void Count() {
    if (changes_ != nullptr) ++*changes_;
  }

  bool dead = false;
  bool partial = false;
  std::uint64_t* changes_;
};

}  // namespace zov::game::app::testing
