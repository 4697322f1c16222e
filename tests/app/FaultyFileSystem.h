#pragma once
#include <fstream>
#include <set>
#include <string>

#include "app/DiskFileSystem.h"

namespace zov::test {

// The disk, with one chosen change failing. Changes (writes, renames, removals, copies,
// syncs, folder creation) are counted from 1. The failing change does part of its work the
// way a power cut would: a file write leaves the first half of the bytes. With `crash` set,
// every operation after it fails too, as if the program had died there. Writes are not
// flushed to the disk.
class FaultyFileSystem : public zov::game::app::DiskFileSystem {
 public:
  using Path = std::filesystem::path;

  int failAt = 0;  // 0: nothing fails
  bool crash = true;
  int changes = 0;
  bool failed = false;
  std::set<std::string> unreadable;  // file names whose reads fail

  bool ListFolder(const Path& folder, std::vector<Entry>& out, std::string& error) override {
    if (Dead()) {
      error = "dead";
      return false;
    }
    return DiskFileSystem::ListFolder(folder, out, error);
  }
  bool Exists(const Path& path) override { return !Dead() && DiskFileSystem::Exists(path); }
  bool ReadFile(const Path& path, std::vector<std::uint8_t>& out) override {
    if (Dead() || unreadable.count(path.filename().string())) return false;
    return DiskFileSystem::ReadFile(path, out);
  }
  bool CreateFolders(const Path& folder) override {
    return Change() && DiskFileSystem::CreateFolders(folder);
  }
  bool WriteFile(const Path& path, const std::vector<std::uint8_t>& bytes) override {
    if (Dead()) return false;
    if (!Change()) {
      Put(path, bytes.data(), bytes.size() / 2);
      return false;
    }
    return Put(path, bytes.data(), bytes.size());
  }
  // Counted like any change; flushing to the platter proves nothing about a simulated crash
  // and would make the tests slow.
  bool SyncFolder(const Path&) override { return Change(); }
  bool Rename(const Path& from, const Path& to) override { return Change() && DiskFileSystem::Rename(from, to); }
  bool RemoveAll(const Path& path) override {
    if (Dead()) return false;
    if (!Change()) {
      // A removal cut short leaves the folder with some of its files gone.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec)) {
          std::filesystem::remove(entry.path(), ec);
          break;
        }
      }
      return false;
    }
    return DiskFileSystem::RemoveAll(path);
  }
  bool Copy(const Path& from, const Path& to) override { return Change() && DiskFileSystem::Copy(from, to); }

 private:
  static bool Put(const Path& path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out.flush());
  }
  bool Dead() const { return failed && crash; }
  bool Change() {
    if (Dead()) return false;
    if (++changes == failAt) {
      failed = true;
      return false;
    }
    return true;
  }
};

}  // namespace zov::test
