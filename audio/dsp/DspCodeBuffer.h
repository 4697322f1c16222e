#pragma once

#include <cstddef>
#include <cstdint>

namespace zov::audio::dsp {

// A bounded region of host memory for translated code. A piece of code is written while the
// region is writable and not executable, then the region turns executable and read-only:
// never writable and executable at once. When it is full, or whatever it holds is stale, it
// is flushed whole; the epoch tells its users that every pointer it gave out is gone.
class DspCodeBuffer {
 public:
  explicit DspCodeBuffer(size_t capacity);
  ~DspCodeBuffer();
  DspCodeBuffer(const DspCodeBuffer&) = delete;
  DspCodeBuffer& operator=(const DspCodeBuffer&) = delete;

  // Copies the code in and returns where it runs, or nullptr when the host refuses the
  // memory. Flushes first when it does not fit.
  const void* Add(const uint8_t* code, size_t size);
  void Flush();
  uint64_t Epoch() const { return epoch_; }
  size_t Used() const { return used_; }
  size_t Capacity() const { return capacity_; }

 private:
  uint8_t* base_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint64_t epoch_ = 1;
};

}  // namespace zov::audio::dsp
