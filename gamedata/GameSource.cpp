/*
 * Reads game files by name from a disc image or from a folder with the disc's contents. Open
 * chooses one of the two, then mounts the archives found there by loading their directory blocks
 * into an index. ReadFile asks that index first and falls back to a plain file on the disc.
 * FileSize and ReadAt hide the difference between image and folder from the other methods, and
 * sizes and offsets are checked before memory is allocated for them.
 */
#include "gamedata/GameSource.h"

#include <cstdio>
#include <system_error>

namespace zov::platform {

namespace {

namespace fs = std::filesystem;

// Keeps the numbers at 0 to 99, the two digits that the name formats print.
constexpr int kMaxNumberedArchives = 100;

struct FileCloser {
  // unique_ptr skips its deleter for null, so a failed fopen does not reach fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  // A larger offset would turn negative in the signed cast.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Subtracts rather than adding offset and count, whose sum could wrap round. Offset 10 with count
// 5 in size 12 fails, as only 2 bytes remain.
bool FitsIn(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace

// Walks down one component at a time and compares normalized names with the directory listing, so
// the spelling on disk may differ from the one asked for. Empty components are skipped, and path
// is written only on success.
bool ResolveFolderPath(const fs::path& root, const std::string& name, fs::path& path) {
  const std::string normalized = NormalizeDiscPath(name);
  fs::path current = root;
  std::size_t from = 0;
  while (from <= normalized.size()) {
    std::size_t slash = normalized.find('/', from);
    if (slash == std::string::npos) slash = normalized.size();
    const std::string component = normalized.substr(from, slash - from);
    from = slash + 1;
    if (component.empty()) continue;
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    if (ec) return false;
    bool matched = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return false;
      if (NormalizeDiscPath(it->path().filename().string()) == component) {
        current = it->path();
        matched = true;
        break;
      }
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the
    // error has to be tested here as well.
    if (ec || !matched) return false;
  }
  path = current;
  return true;
}

bool GameSource::Open(const std::string& path, std::string& error) {
  // Drops the previous source first, so its archives cannot mix with the new ones.
  image_.reset();
  rootFolder_.clear();
  archives_.Clear();
  pal_ = false;

  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    // A folder that cannot be listed would read as one without the game's archives.
    std::error_code listError;
    fs::directory_iterator listing(path, listError);
    if (listError) {
      error = CannotOpenText(listError.value());
      return false;
    }
    rootFolder_ = path;
  } else {
    auto image = std::make_unique<XdvdfsImage>();
    if (!image->Open(path, error)) return false;
    image_ = std::move(image);
  }

  // Mount order is search order: members of the sys archive win over those of the numbered ones.
  // The NTSC file is tried only when the PAL one does not mount.
  pal_ = MountArchive("sysPAL.img");
  if (!pal_) MountArchive("sysNTSC.img");
  auto mountSeries = [this](const char* format) {
    int mounted = 0;
    for (unsigned i = 0; i < kMaxNumberedArchives; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, format, i);
      // The first number that fails to mount ends the series: with 00, 01 and 03 present, 03 is
      // not mounted.
      if (!MountArchive(name)) break;
      ++mounted;
    }
    return mounted;
  };
  if (mountSeries("ZovPAL%02u.img") > 0) {
    pal_ = true;
  } else {
    mountSeries("ZovNTSC%02u.img");
  }

  if (archives_.Size() == 0) {
    error = "no game archives (sys*.img / Zov*.img) on the disc";
    return false;
  }
  return true;
}

bool GameSource::ReadableSize(const std::string& name, std::uint64_t& size) const {
  if (!FileSize(name, size)) return false;
  if (!image_) return true;
  const XdvdfsEntry* entry = image_->Find(name);
  // An image entry only states its size, so it is checked against the image's real length. The
  // entry cannot be null, as FileSize has just found it by the same name.
  return FitsIn(entry->offset, size, image_->FileSize());
}

bool GameSource::MountArchive(const std::string& name) {
  std::uint64_t fileSize = 0;
  if (!ReadableSize(name, fileSize) || fileSize < 4) return false;
  std::uint8_t word[4];
  if (!ReadAt(name, 0, word, sizeof word)) return false;
  const std::uint32_t d = static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                          static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
  // The first word, little-endian, is the directory's length and includes its own 4 bytes: 00 08
  // 00 00 means 2048. The file size bounds it before the block is allocated.
  if (d < 4 || d > fileSize) return false;
  std::vector<std::uint8_t> block(d);
  // Reads from 0 again because the index expects the length word at the front of the block.
  if (!ReadAt(name, 0, block.data(), block.size())) return false;
  archives_.Add(name, std::move(block));
  return true;
}

// On failure bytes is left empty; an empty file gives true with empty bytes, so callers must test
// the result and not the size. A member found in an archive but out of its bounds fails without
// trying a plain file.
bool GameSource::ReadFile(const std::string& name, std::vector<std::uint8_t>& bytes) const {
  bytes.clear();
  ArchiveLocation location;
  if (archives_.Find(name, location)) {
    // The member's words come from the archive's own directory: check them against the
    // archive before trusting its size for an allocation.
    const std::string& archive = archives_.NameAt(location.archive);
    std::uint64_t archiveSize = 0;
    if (!ReadableSize(archive, archiveSize) || !FitsIn(location.offset, location.size, archiveSize)) return false;
    if (location.size == 0) return true;
    bytes.resize(location.size);
    if (!ReadAt(archive, location.offset, bytes.data(), bytes.size())) {
      bytes.clear();
      return false;
    }
    return true;
  }

  if (image_) {
    const XdvdfsEntry* entry = image_->Find(name);
    if (!entry || entry->directory || !FitsIn(entry->offset, entry->size, image_->FileSize())) return false;
    if (entry->size == 0) return true;
    bytes.resize(entry->size);
    if (!image_->Read(entry->offset, bytes.data(), bytes.size())) {
      bytes.clear();
      return false;
    }
    return true;
  }
  std::uint64_t size = 0;
  if (!FileSize(name, size)) return false;
  if (size == 0) return true;
  if (size > bytes.max_size()) return false;
  bytes.resize(static_cast<std::size_t>(size));
  if (!ReadAt(name, 0, bytes.data(), bytes.size())) {
    bytes.clear();
    return false;
  }
  return true;
}

bool GameSource::FileSize(const std::string& name, std::uint64_t& size) const {
  if (image_) {
    const XdvdfsEntry* entry = image_->Find(name);
    if (!entry || entry->directory) return false;
    size = entry->size;
    return true;
  }
  if (rootFolder_.empty()) return false;
  fs::path path;
  if (!ResolveFolderPath(rootFolder_, name, path)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const std::uintmax_t bytes = fs::file_size(path, ec);
  if (ec) {
    // Only this failure sets size, to the largest value; the other false returns leave it
    // untouched.
    size = ~std::uint64_t{0};
    return false;
  }
  size = bytes;
  return true;
}

// The offset counts from the start of the named file, and a partial read is a failure. For a
// folder the path is resolved and the file opened anew on each call.
bool GameSource::ReadAt(const std::string& name, std::uint64_t offset, void* buffer, std::size_t count) const {
  if (image_) {
    const XdvdfsEntry* entry = image_->Find(name);
    if (!entry || entry->directory || !FitsIn(offset, count, entry->size)) return false;
    if (count == 0) return true;
    return image_->Read(entry->offset + offset, buffer, count);
  }
  if (rootFolder_.empty()) return false;
  fs::path path;
  if (!ResolveFolderPath(rootFolder_, name, path)) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file || !SeekTo(file.get(), offset)) return false;
  return std::fread(buffer, 1, count, file.get()) == count;
}

}  // namespace zov::platform
