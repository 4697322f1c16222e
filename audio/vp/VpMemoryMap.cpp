#include "audio/vp/VpMemoryMap.h"

#include <algorithm>
#include <cstring>

namespace zov::audio::vp {

namespace {

constexpr std::uint64_t kPage = 4096;

std::uint64_t RoundDownToPage(std::uint64_t x) { return x & ~(kPage - 1); }

}  // namespace

std::uint32_t VpMemoryMap::Map(const void* host, std::uint32_t length, std::uint32_t hint) {
  const std::uint64_t page_offset = hint & 0xFFF;
  // One guard page after the block keeps a read that runs off its end from reaching the
  // next block.
  const std::uint64_t need = RoundDownToPage(length + page_offset + kPage - 1) + kPage;
  std::uint64_t d = first_address_;
  for (const auto& [start, mapping] : mappings_) {
    if (RoundDownToPage(start) >= d + need) break;
    d = std::max(d, RoundDownToPage(std::uint64_t{start} + mapping.length + kPage - 1) + kPage);
  }
  // Wider arithmetic above keeps a full address space from wrapping onto existing blocks.
  if (d + need > 0x100000000ull) return 0;
  const auto guest = static_cast<std::uint32_t>(d + page_offset);
  mappings_[guest] = Mapping{static_cast<const std::uint8_t*>(host), length};
  return guest;
}

void VpMemoryMap::Unmap(std::uint32_t guest) { mappings_.erase(guest); }

bool VpMemoryMap::Read(std::uint32_t address, std::uint8_t* destination, std::uint32_t length) {
  std::memset(destination, 0, length);
  auto it = mappings_.upper_bound(address);
  if (it == mappings_.begin()) return false;
  --it;
  const std::uint32_t offset = address - it->first;
  const Mapping& m = it->second;
  if (offset >= m.length) return false;
  const std::uint32_t n = std::min(length, m.length - offset);
  if (n > 0) std::memcpy(destination, m.host + offset, n);
  return n == length;
}

}  // namespace zov::audio::vp
