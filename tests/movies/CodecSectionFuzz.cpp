// Looks for the movie codec section in an arbitrary default.xbe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movies/ExtractCodecSection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> section;
  zov::platform::ExtractCodecSection(section, std::vector<std::uint8_t>(data, data + size));
  return 0;
}
