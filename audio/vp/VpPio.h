#pragma once
#include <cstdint>

namespace zov::audio::vp {

// The voice processor's command interface: software programs the hardware by writing
// 32-bit values to method offsets.
class VpPio {
 public:
  virtual ~VpPio() = default;
  virtual void Write(std::uint32_t method, std::uint32_t value) = 0;
};

}  // namespace zov::audio::vp
