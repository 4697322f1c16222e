#pragma once
#include <cstdint>
#include <string>

#include "movies/MovieInterfaces.h"

namespace zov::platform {

class GameSource;

// A movie file read in place from the game copy's plain files.
class DiscMovieFile : public game::app::MovieFile {
 public:
  DiscMovieFile(const GameSource* source, std::string path, std::uint64_t size)
      : source_(source), path_(std::move(path)), size_(size) {}

  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  void Seek(std::uint64_t position) override { position_ = position; }

 private:
  const GameSource* source_;
  std::string path_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace zov::platform
