#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zov::platform {

struct ArchiveLocation {
  std::uint64_t archive = 0;  // position in the index, in mount order
  std::uint32_t offset = 0;   // absolute within the archive file
  std::uint32_t size = 0;
};

// The directory blocks of the mounted .img archives. A block is the first D bytes of its
// archive, D being the u32 at offset 0; lookups walk the blocks in place.
class ArchiveIndex {
 public:
  void Add(std::string name, std::vector<std::uint8_t> block);
  void Clear();

  // Searches the archives in mount order; the first that holds the name wins.
  bool Find(const std::string& name, ArchiveLocation& location) const;

  // The search in one directory block. Names use '/' or '\'; A-Z match a-z except in the
  // first character of a folder component (see docs/NOTES.md).
  static bool FindInBlock(std::span<const std::uint8_t> block, const std::string& name, std::uint32_t& offset,
                          std::uint32_t& size);

  std::size_t Size() const { return names_.size(); }
  const std::string& NameAt(std::size_t index) const { return names_[index]; }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::uint8_t>> blocks_;
};

}  // namespace zov::platform
