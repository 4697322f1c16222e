#pragma once
#include <cstdint>

namespace zov::audio::vp {

// The voice processor's view of guest memory, addressed by 32-bit guest addresses.
class VpMemory {
 public:
  virtual ~VpMemory() = default;
  // Fills `destination` with `length` bytes from `address`. Bytes that cannot be read are
  // zero; the result is true only when all of them could.
  virtual bool Read(std::uint32_t address, std::uint8_t* destination, std::uint32_t length) = 0;
};

}  // namespace zov::audio::vp
