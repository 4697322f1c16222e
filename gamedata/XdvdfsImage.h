#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

namespace zov::platform {

struct XdvdfsEntry {
  std::uint64_t offset = 0;  // absolute byte offset in the image file (base included)
  std::uint32_t size = 0;
  bool directory = false;
};

// Lower case (A-Z only), '/' or '\' written as '/', separators before the first other byte
// dropped. Runs of separators inside the path are kept.
std::string NormalizeDiscPath(const std::string& text);

// "cannot open (<why>)" for a file or folder the system would not open, the reason in words
// a player reads ("no such file or folder", "permission denied"), from the error number.
std::string CannotOpenText(int errorNumber);

// An Xbox disc image: an XDVDFS volume alone, or at one of the offsets where full disc images
// keep the game partition. Open lists the whole directory tree once; reads afterwards go
// straight to absolute offsets of the image file.
class XdvdfsImage {
 public:
  bool Open(const std::string& path, std::string& error);

  // The entry under the normalised form of name (directories too), or null.
  const XdvdfsEntry* Find(const std::string& name) const;

  // count bytes at an absolute offset of the image file; false unless all were read.
  bool Read(std::uint64_t offset, void* buffer, std::size_t count) const;

  std::uint64_t Base() const { return base_; }
  std::uint64_t FileSize() const { return fileSize_; }
  const std::map<std::string, XdvdfsEntry>& Entries() const { return entries_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  void ScanDirectory(std::uint32_t sector, std::uint32_t size, const std::string& prefix, int depth);

  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t base_ = 0;
  std::uint64_t fileSize_ = 0;
  std::map<std::string, XdvdfsEntry> entries_;
  // Start sectors of every directory listed so far: a tree that links back to a directory
  // already listed (itself, an ancestor, a sibling) is not walked again.
  std::unordered_set<std::uint64_t> listedDirectories_;
  // Bytes the directories listed so far leave of the file's size.
  std::uint64_t directoryBytesLeft_ = 0;
};

}  // namespace zov::platform
