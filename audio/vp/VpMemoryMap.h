#pragma once
#include <cstdint>
#include <map>

#include "audio/vp/VpMemory.h"

namespace zov::audio::vp {

// Lays host buffers out in the voice processor's 32-bit guest address space. Every block
// keeps its host address's offset within a 4096-byte page and is followed by at least one
// unmapped page; blocks never move once mapped.
class VpMemoryMap : public VpMemory {
 public:
  static constexpr std::uint32_t kDefaultFirstAddress = 0x1000000;

  explicit VpMemoryMap(std::uint32_t first_address = kDefaultFirstAddress) : first_address_(first_address) {}

  // Maps `length` bytes at `host` and returns their guest address; `hint` (usually the host
  // pointer's low bits) gives the offset within the first page. Returns 0 when the guest
  // address space has no room left.
  std::uint32_t Map(const void* host, std::uint32_t length, std::uint32_t hint);
  // Removes the mapping that starts exactly at `guest`.
  void Unmap(std::uint32_t guest);

  bool Read(std::uint32_t address, std::uint8_t* destination, std::uint32_t length) override;

  std::size_t MappingCount() const { return mappings_.size(); }

 private:
  struct Mapping {
    const std::uint8_t* host;
    std::uint32_t length;
  };
  std::map<std::uint32_t, Mapping> mappings_;
  std::uint32_t first_address_;
};

}  // namespace zov::audio::vp
