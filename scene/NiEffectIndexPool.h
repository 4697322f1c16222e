#pragma once
#include <cstdint>
#include <vector>

namespace zov::ni {

// Hands out the indices that order dynamic effects in an effect state. Live effects have
// distinct indices; the first index is 1 and a returned index is reused before a new
// one is made, the last returned first. Indices are 16-bit, so at most 65535 effects can
// be alive at once; asking for one more is fatal rather than handing out an index twice.
class NiEffectIndexPool {
 public:
  static constexpr std::uint32_t kMaxIndex = 0xFFFF;

  std::uint32_t Take();
  void Return(std::uint32_t index);

  // The pool of every NiDynamicEffect in the process.
  static NiEffectIndexPool& Get();

 private:
  std::vector<std::uint16_t> free_;
  std::uint32_t next_ = 1;
};

}  // namespace zov::ni
