#pragma once
#include <cstdint>

namespace zov::sound {

// A packet stream (the movie player's sound). Results are 32-bit status codes: 0 success,
// 0x8000000A pending, 0x80004004 aborted by a flush, 0x80004005 failure, 0x88780032 no free
// packet slot.
class SoundStream {
 public:
  virtual ~SoundStream() = default;
  // `completed` and `status` may be null; `context` comes back with the packet-done call.
  virtual std::uint32_t Process(const void* data, std::uint32_t bytes, std::uint32_t* completed,
                                std::uint32_t* status, std::uint32_t context) = 0;
  virtual std::uint32_t Pause(std::uint32_t mode) = 0;  // 0-3
  virtual std::uint32_t Discontinuity() = 0;
  virtual std::uint32_t Flush() = 0;
  virtual std::uint32_t GetStatus() = 0;
  virtual void SetVolume(std::int32_t hundredthsDb) = 0;
};

}  // namespace zov::sound
