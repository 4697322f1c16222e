#include "audio/dsp/DspCodeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace zov::audio::dsp {

namespace {

// The region's first line stays empty, so that whatever looks at the bytes before a piece
// (a sanitizer checking a called function's signature) stays inside the region.
constexpr size_t kLead = 64;

}  // namespace

DspCodeBuffer::DspCodeBuffer(size_t capacity) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  capacity_ = (capacity + page - 1) / page * page;
  void* memory = mmap(nullptr, capacity_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    capacity_ = 0;
    return;
  }
  base_ = static_cast<uint8_t*>(memory);
  used_ = kLead;
}

DspCodeBuffer::~DspCodeBuffer() {
  if (base_) munmap(base_, capacity_);
}

void DspCodeBuffer::Flush() {
  used_ = kLead;
  ++epoch_;
}

const void* DspCodeBuffer::Add(const uint8_t* code, size_t size) {
  // Pieces start on 64-byte lines.
  const size_t rounded = (size + 63) & ~size_t{63};
  if (!base_ || rounded > capacity_ - kLead) return nullptr;
  if (used_ + rounded > capacity_) Flush();
  uint8_t* at = base_ + used_;
  if (mprotect(base_, capacity_, PROT_READ | PROT_WRITE) != 0) return nullptr;
  std::memcpy(at, code, size);
  const bool executable = mprotect(base_, capacity_, PROT_READ | PROT_EXEC) == 0;
  if (!executable) {
    // What the region held cannot run any more.
    mprotect(base_, capacity_, PROT_READ);
    Flush();
    return nullptr;
  }
  __builtin___clear_cache(reinterpret_cast<char*>(at), reinterpret_cast<char*>(at + size));
  used_ += rounded;
  return at;
}

}  // namespace zov::audio::dsp
