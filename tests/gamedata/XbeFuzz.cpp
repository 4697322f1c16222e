// Fuzz entry point for the default.xbe loader and its readers.
#include "gamedata/XbeImage.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zov::platform::XbeImage image;
  std::vector<std::uint8_t> bytes(data, data + size);
  if (!image.Load(std::move(bytes), nullptr)) return 0;
  unsigned sink = 0;
  for (const zov::platform::XbeSection& s : image.Sections()) {
    for (std::uint32_t a : {s.address, s.address + 1, s.address + s.size - 4, s.address + s.size - 1, s.address + s.size}) {
      sink += image.ByteAt(a) + image.U32At(a);
      sink += static_cast<unsigned>(std::strlen(image.CStringAt(a)));
    }
  }
  sink += image.U32At(0x2D615C) + static_cast<unsigned>(std::strlen(image.CStringAt(image.U32At(0x2D615C))));
  return sink == 0xFFFFFFFF ? 1 : 0;
}
