#include "gamedata/ArchiveIndex.h"

#include <algorithm>
#include <cstring>

#include "base/LittleEndian.h"

namespace zov::platform {

namespace {

constexpr std::size_t kMaxNameLength = 256;
constexpr std::uint8_t kDirectoryFlag = 0x80;

std::uint8_t Fold(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c; }

struct Record {
  std::uint64_t nameStart = 0;
  std::uint64_t nameLength = 0;
  std::uint64_t fields = 0;  // "off": the first word after the padded name
  std::uint64_t next = 0;    // where the next sibling starts
  bool directory = false;
  std::int32_t length = 0;   // directory records: N, counted from `fields`
};

// Reads the record at `start` of a listing that ends at `limit`. False for a record that
// cannot be walked: its name has no NUL inside the block, its words pass the listing's end,
// or its length would not move the walk forward.
bool ReadRecord(std::span<const std::uint8_t> block, std::uint64_t start, std::uint64_t limit, Record& r) {
  const void* nul = std::memchr(block.data() + start, 0, block.size() - start);
  if (!nul) return false;
  r.nameStart = start;
  r.nameLength = static_cast<const std::uint8_t*>(nul) - (block.data() + start);
  r.fields = start + ((r.nameLength + 4) & ~std::uint64_t{3});
  r.directory = (block[start] & kDirectoryFlag) != 0;
  if (r.directory) {
    if (r.fields + 4 > limit) return false;
    r.length = static_cast<std::int32_t>(LoadLe32(block.data() + r.fields));
    if (r.length < 4 || r.fields + static_cast<std::uint64_t>(r.length) > limit) return false;
    r.next = r.fields + static_cast<std::uint64_t>(r.length);
  } else {
    if (r.fields + 8 > limit) return false;
    r.next = r.fields + 8;
  }
  return true;
}

bool NameMatches(std::span<const std::uint8_t> block, const Record& r, const std::string& component) {
  if (r.nameLength != component.size()) return false;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (Fold(block[r.nameStart + i]) != Fold(static_cast<std::uint8_t>(component[i]))) return false;
  }
  return true;
}

}  // namespace

void ArchiveIndex::Add(std::string name, std::vector<std::uint8_t> block) {
  names_.push_back(std::move(name));
  blocks_.push_back(std::move(block));
}

void ArchiveIndex::Clear() {
  names_.clear();
  blocks_.clear();
}

bool ArchiveIndex::Find(const std::string& name, ArchiveLocation& location) const {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    std::uint32_t offset = 0, size = 0;
    if (FindInBlock(blocks_[i], name, offset, size)) {
      location = {i, offset, size};
      return true;
    }
  }
  return false;
}

bool ArchiveIndex::FindInBlock(std::span<const std::uint8_t> block, const std::string& name, std::uint32_t& offset,
                               std::uint32_t& size) {
  if (name.size() >= kMaxNameLength || block.size() < 4) return false;
  std::string query;
  query.reserve(name.size());
  for (char c : name) query.push_back(c == '/' ? '\\' : static_cast<char>(Fold(static_cast<std::uint8_t>(c))));

  // The root listing ends at D, and never beyond the block itself.
  std::uint64_t limit = std::min<std::uint64_t>(LoadLe32(block.data()), block.size());
  std::uint64_t cursor = 4;
  std::uint64_t end = limit;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = query.find('\\', from);
    const bool last = slash == std::string::npos;
    std::string component = query.substr(from, last ? std::string::npos : slash - from);
    if (component.empty()) return false;
    if (!last) component[0] = static_cast<char>(static_cast<std::uint8_t>(component[0]) | kDirectoryFlag);

    bool matched = false;
    Record r;
    while (cursor < end) {
      if (!ReadRecord(block, cursor, limit, r)) return false;
      if (r.directory == !last && NameMatches(block, r, component)) {
        matched = true;
        break;
      }
      cursor = r.next;
    }
    if (!matched) return false;
    if (last) {
      size = LoadLe32(block.data() + r.fields);
      offset = LoadLe32(block.data() + r.fields + 4);
      return true;
    }
    cursor = r.fields + 4;
    // The listing's own end: its length word counts itself, so the last 4 bytes can hold no
    // record; records may still reach the directory's real end.
    end = r.fields + static_cast<std::uint64_t>(r.length) - 4;
    limit = r.fields + static_cast<std::uint64_t>(r.length);
    from = slash + 1;
  }
}

}  // namespace zov::platform
