#include "gamedata/XdvdfsImage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/LittleEndian.h"

namespace zov::platform {

namespace {

constexpr std::uint64_t kSectorSize = 2048;
constexpr std::uint64_t kDescriptorOffset = 0x10000;
constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";
constexpr std::size_t kMagicSize = 20;
// The game partition alone, then the offsets at which full disc images keep it.
constexpr std::uint64_t kBases[] = {0, 0x18300000, 0x0FD90000, 0x02080000};
constexpr int kMaxDepth = 64;
constexpr std::size_t kEntryHeaderSize = 14;
// Entries are reached through 16-bit child positions counted in 4-byte words, and a name is
// at most 255 bytes: no byte of a directory past this is ever read.
constexpr std::uint32_t kReachableBytes = 0xFFFF * 4 + kEntryHeaderSize + 255;

bool Seek(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::uint64_t SizeOf(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  long long end = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(file);
#endif
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace

std::string CannotOpenText(int errorNumber) {
  std::string why;
  switch (errorNumber) {
    case ENOENT:
      why = "no such file or folder";
      break;
    case EACCES:
    case EPERM:
      why = "permission denied";
      break;
    case ENOTDIR:
      why = "a part of the path is not a folder";
      break;
    default:
      why = std::generic_category().message(errorNumber);
      if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
      break;
  }
  return "cannot open (" + why + ")";
}

std::string NormalizeDiscPath(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!out.empty()) out.push_back('/');
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + ('a' - 'A')));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool XdvdfsImage::Open(const std::string& path, std::string& error) {
  entries_.clear();
  listedDirectories_.clear();
  std::FILE* opened = std::fopen(path.c_str(), "rb");
  if (!opened) {
    // The caller names the path; the reason is what the player can act on.
    error = CannotOpenText(errno);
    return false;
  }
  file_.reset(opened);
  // Every read seeks first and wants its bytes whole; stdio's buffer would only add a copy.
  std::setvbuf(opened, nullptr, _IONBF, 0);
  fileSize_ = SizeOf(opened);
  directoryBytesLeft_ = fileSize_;

  bool found = false;
  for (std::uint64_t base : kBases) {
    char magic[kMagicSize];
    if (!Seek(opened, base + kDescriptorOffset)) continue;
    if (std::fread(magic, 1, kMagicSize, opened) != kMagicSize) continue;
    if (std::memcmp(magic, kMagic, kMagicSize) != 0) continue;
    base_ = base;
    found = true;
    break;
  }
  if (!found) {
    error = "not an Xbox disc image (XDVDFS volume descriptor not found)";
    return false;
  }
  std::uint8_t root[8];
  if (std::fread(root, 1, sizeof root, opened) != sizeof root) {
    error = "truncated volume descriptor";
    return false;
  }
  ScanDirectory(LoadLe32(root), LoadLe32(root + 4), std::string(), 0);
  return true;
}

const XdvdfsEntry* XdvdfsImage::Find(const std::string& name) const {
  auto it = entries_.find(NormalizeDiscPath(name));
  return it == entries_.end() ? nullptr : &it->second;
}

bool XdvdfsImage::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (!file_ || !Seek(file_.get(), offset)) return false;
  return std::fread(buffer, 1, count, file_.get()) == count;
}

void XdvdfsImage::ScanDirectory(std::uint32_t sector, std::uint32_t size, const std::string& prefix, int depth) {
  if (size == 0 || depth > kMaxDepth) return;
  const std::uint64_t start = base_ + sector * kSectorSize;
  // A directory can never be larger than the file that holds it; checking first keeps a
  // damaged size word from asking for gigabytes.
  if (start > fileSize_ || size > fileSize_ - start) return;
  if (!listedDirectories_.insert(start).second) return;
  // Only the bytes its entries can reach are read. The directories of an image lie apart, so
  // together they never hold more bytes than the file: a damaged tree that names the same
  // bytes as directory after directory stops there instead of reading the image over and over.
  size = std::min(size, kReachableBytes);
  if (size > directoryBytesLeft_) return;
  directoryBytesLeft_ -= size;
  std::vector<std::uint8_t> dir(size);
  if (!Read(start, dir.data(), size)) return;

  std::vector<bool> visited(size / 4 + 1);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t u = stack.back();
    stack.pop_back();
    if (std::uint64_t{u} + kEntryHeaderSize > size) continue;
    if (visited[u / 4]) continue;
    visited[u / 4] = true;
    const std::uint8_t* e = dir.data() + u;
    const std::uint16_t left = LoadLe16(e);
    const std::uint16_t right = LoadLe16(e + 2);
    const std::uint8_t nameLength = e[13];
    if (left == 0xFFFF && right == 0xFFFF) continue;
    if (std::uint64_t{u} + kEntryHeaderSize + nameLength > size) continue;

    std::string name(reinterpret_cast<const char*>(e + kEntryHeaderSize), nameLength);
    const std::string key = NormalizeDiscPath(prefix.empty() ? name : prefix + "/" + name);
    XdvdfsEntry entry;
    entry.offset = base_ + LoadLe32(e + 4) * kSectorSize;
    entry.size = LoadLe32(e + 8);
    entry.directory = (e[12] & 0x10) != 0;
    entries_[key] = entry;
    if (entry.directory) ScanDirectory(LoadLe32(e + 4), entry.size, key, depth + 1);
    if (left != 0) stack.push_back(std::uint32_t{left} * 4);
    if (right != 0) stack.push_back(std::uint32_t{right} * 4);
  }
}

}  // namespace zov::platform
