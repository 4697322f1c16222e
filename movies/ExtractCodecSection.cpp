/*
 * Walks the section headers of an executable image held in memory, picks one section by address
 * and virtual size, and accepts it only if its first six bytes match.
 */
#include "movies/ExtractCodecSection.h"

#include <algorithm>
#include <cstring>

#include "movies/xmv/XmvCodecTables.h"

namespace zov::platform {

namespace {

// Gives 0 for a word not wholly inside the bytes. Comparing by subtraction keeps a huge offset
// from wrapping past the check.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

}  // namespace

bool ExtractCodecSection(std::vector<std::uint8_t>& section, const std::vector<std::uint8_t>& xbe) {
  section.clear();
  if (xbe.size() <= 511 || U32At(xbe, 0) != 0x48454258) return false;
  const std::uint32_t base = U32At(xbe, 0x104);
  const std::uint32_t count = U32At(xbe, 0x11C);
  const std::uint32_t headers = U32At(xbe, 0x120);
  // Offsets are added in 64 bits: header fields are the file's own and may be anything.
  const std::uint64_t first = std::uint64_t{headers} - base;  // wraps high when below the base
  for (std::uint64_t i = 0; i < count; ++i) {
    // Header addresses are virtual, so taking off the base gives file offsets: with base 0x10000
    // and headers 0x10370, entry 2 is at 0x370 + 112 = 0x3E0.
    const std::uint64_t at = first + 56 * i;
    if (at >= xbe.size()) break;  // every later header would read as zeros
    const std::uint32_t address = U32At(xbe, at + 4), virtualSize = U32At(xbe, at + 8);
    const std::uint32_t rawOffset = U32At(xbe, at + 12), rawSize = U32At(xbe, at + 16);
    if (address != xmv::kCodecSectionAddress || virtualSize != xmv::kCodecSectionVirtualSize) continue;
    if (rawSize > virtualSize || std::uint64_t{rawOffset} + rawSize > xbe.size()) continue;
    // The raw data may be shorter than the virtual size; what the copy does not reach stays zero.
    section.assign(xmv::kCodecSectionBytes, 0);
    std::copy_n(xbe.begin() + rawOffset, rawSize, section.begin());
    static constexpr std::uint8_t kFirstCode[6] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x24};
    if (std::equal(kFirstCode, kFirstCode + 6, section.begin())) return true;
    section.clear();
    return false;
  }
  return false;
}

}  // namespace zov::platform
