/*
 * Reads on from the current position, clipped to the bytes left, and moves the position only after
 * a successful read, so a failed one can be repeated.
 */
#include "movies/DiscMovieFile.h"

#include <algorithm>

#include "gamedata/GameSource.h"

namespace zov::platform {

std::uint32_t DiscMovieFile::Read(void* buffer, std::uint32_t count) {
  if (position_ >= size_) return 0;
  const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, size_ - position_));
  if (n == 0 || !source_->ReadAt(path_, position_, buffer, n)) return 0;
  position_ += n;
  return n;
}

}  // namespace zov::platform
