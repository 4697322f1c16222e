/*
 * Carries out save-file operations on the real disk through std::filesystem, using its error-code
 * overloads so that a failed call comes back as false instead of an exception. Writing is the
 * exception to the library's use: it goes through a native file handle, because the bytes must be
 * forced to the disk before success is reported. Flushing a file and flushing the folder that
 * names it are separate calls, so a caller who needs both makes both.
 */
#include "app/DiskFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zov::game::app {
namespace fs = std::filesystem;

// On failure, out may hold the entries read up to that point, and error says which path failed.
// The error text is left untouched on success.
bool DiskFileSystem::ListFolder(const fs::path& folder, std::vector<Entry>& out, std::string& error) {
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    const fs::file_status status = it->status(statusError);
    if (statusError) {
      // An entry deleted between being listed and being queried is left out, and the listing goes
      // on.
      if (statusError == std::errc::no_such_file_or_directory) continue;
      error = "cannot query " + Utf8FromPath(it->path()) + ": " + statusError.message();
      return false;
    }
    Entry entry;
    entry.name = it->path().filename();
    entry.kind = fs::is_regular_file(status) ? EntryKind::File
                 : fs::is_directory(status)  ? EntryKind::Folder
                                             : EntryKind::Other;
    out.push_back(std::move(entry));
  }
  if (ec) {
    error = "cannot list " + Utf8FromPath(folder) + ": " + ec.message();
    return false;
  }
  return true;
}

// The link itself is queried, not its target, so a link to a missing file counts as existing.
bool DiskFileSystem::Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool DiskFileSystem::ReadFile(const fs::path& path, std::vector<std::uint8_t>& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char chunk[16384];
  // The last read usually hits the end and fails with part of a chunk. A file of 20000 bytes gives
  // 16384, then a failed read with gcount 3616, which must still be appended; the next read gives
  // 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    out.insert(out.end(), chunk, chunk + in.gcount());
  }
  // Reaching the end sets the fail bit as well, so only the bad bit tells a read error.
  return !in.bad();
}

bool DiskFileSystem::CreateFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The outcome is judged by whether the folder is there, since create_directories also returns
  // false when it already existed.
  return fs::is_directory(folder, ec);
}

bool DiskFileSystem::WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The order matters: fflush hands the stdio buffer to the system, and _commit then pushes it to
  // the disk. Each call stands left of "&& ok" so that it runs, and the file is closed, even after
  // an earlier step failed.
  ok = std::fflush(file) == 0 && ok;
  ok = _commit(_fileno(file)) == 0 && ok;
  return std::fclose(file) == 0 && ok;
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  // One write may take only part of the bytes, so done moves on by what was accepted. An
  // interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
  // spinning.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
#endif
}

bool DiskFileSystem::SyncFolder(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;  // NTFS journals its folder entries; there is no folder handle to flush
  return true;
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
#endif
}

bool DiskFileSystem::Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // An existing target is refused here, because a rename may otherwise replace it silently.
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  fs::rename(from, to, ec);
  return !ec;
}

// A path that does not exist is no error, so removing it twice succeeds both times.
bool DiskFileSystem::RemoveAll(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

// No overwrite option is given, so a file already present at the target makes the copy fail.
bool DiskFileSystem::Copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive, ec);
  return !ec;
}

bool DiskFileSystem::FreeSpace(const fs::path& path, std::uint64_t& available) {
  std::error_code ec;
  const fs::space_info info = fs::space(path, ec);
  if (ec) return false;
  // This is the space open to an ordinary process, which can be less than the free space; it is
  // set only on success.
  available = info.available;
  return true;
}

}  // namespace zov::game::app
