#pragma once
// Asks the processor to start loading memory that will be read soon, so the wait overlaps
// other work; a hint only, with no effect on results. Compilers without one do nothing.
#include <cstddef>

namespace zov {

inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address, 0, 3);
#else
  (void)address;
#endif
}

// The cache lines holding `bytes` bytes from `address` (never past them).
inline void PrefetchBytes(const void* address, std::size_t bytes) {
  const char* p = static_cast<const char*>(address);
  for (std::size_t offset = 0; offset < bytes; offset += 64) Prefetch(p + offset);
}

}  // namespace zov
