// Fuzz entry point for the archive directory walk. The first byte gives the length of a
// query taken from the input; the rest is the directory block. A few fixed queries run too.
#include "gamedata/ArchiveIndex.h"

#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t queryLength = data[0] < size - 1 ? data[0] : size - 1;
  const std::string query(reinterpret_cast<const char*>(data + 1), queryLength);
  const std::span<const std::uint8_t> block(data + 1 + queryLength, size - 1 - queryLength);
  std::uint32_t offset = 0, size32 = 0;
  zov::platform::ArchiveIndex::FindInBlock(block, query, offset, size32);
  for (const char* fixed : {"a", "levels\\level1\\scene.nif", "Levels/Level1/Scene.nif", "x\\y"}) {
    zov::platform::ArchiveIndex::FindInBlock(block, fixed, offset, size32);
  }
  return 0;
}
