#pragma once
#include "gamedata/ArchiveIndex.h"
#include "gamedata/XdvdfsImage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zov::platform {

// The real path of an existing entry under root whose path matches name ignoring case
// (names normalised as on the disc). A name that normalises to nothing is the root itself.
bool ResolveFolderPath(const std::filesystem::path& root, const std::string& name, std::filesystem::path& path);

// The user's copy of the game: an extracted disc folder or an XDVDFS image, plus the .img
// archives found in its root and the PAL flag. Every game file is read from it by name,
// archive members first, then plain files.
class GameSource {
 public:
  bool Open(const std::string& path, std::string& error);

  // The whole file; bytes is resized to its size. On failure bytes is left empty.
  bool ReadFile(const std::string& name, std::vector<std::uint8_t>& bytes) const;

  // Plain files only, never archive members.
  bool FileSize(const std::string& name, std::uint64_t& size) const;
  bool ReadAt(const std::string& name, std::uint64_t offset, void* buffer, std::size_t count) const;

  bool MountArchive(const std::string& name);

  bool IsPal() const { return pal_; }
  const ArchiveIndex& Archives() const { return archives_; }
  const XdvdfsImage* Image() const { return image_.get(); }

 private:
  // FileSize, refused for an image entry that claims more bytes than the image holds:
  // sizes that allocations follow must be real.
  bool ReadableSize(const std::string& name, std::uint64_t& size) const;

  std::unique_ptr<XdvdfsImage> image_;
  std::string rootFolder_;
  ArchiveIndex archives_;
  bool pal_ = false;
};

}  // namespace zov::platform
