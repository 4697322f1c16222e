#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "movies/xmv/XmvBitReader.h"

namespace xmv {

// The codec section of default.xbe, copied out by the movie service: indexed by Xbox virtual
// address minus its start. It holds every table of the video codec.
inline constexpr std::uint32_t kCodecSectionAddress = 0x264400;
inline constexpr std::uint32_t kCodecSectionVirtualSize = 0x27B6C;
inline constexpr std::uint32_t kCodecSectionBytes = kCodecSectionVirtualSize + 64;

// Table addresses in the section.
namespace codec {
inline constexpr std::uint32_t kIntraCbpCodes = 0x26CB48;
inline constexpr std::uint32_t kInterMbCodes[3] = {0x271998, 0x271460, 0x270B88};
inline constexpr std::uint32_t kLumaDcCodes[2] = {0x26CCB0, 0x26D890};
inline constexpr std::uint32_t kChromaDcCodes[2] = {0x26D348, 0x26E428};
inline constexpr std::uint32_t kRunLevelSet1[3] = {0x2747B0, 0x2747D4, 0x2747F8};  // intra chroma, inter
inline constexpr std::uint32_t kRunLevelSet2[3] = {0x274820, 0x274844, 0x274868};  // intra luma
inline constexpr std::uint32_t kMotionCodes[2] = {0x26ECB8, 0x26FB88};
inline constexpr std::uint32_t kMotionX[2] = {0x273F10, 0x273670};
inline constexpr std::uint32_t kMotionY[2] = {0x274360, 0x273AC0};
inline constexpr std::uint32_t kIntraScanPlain = 0x26CA80;
inline constexpr std::uint32_t kIntraScanAbove = 0x26CA00;
inline constexpr std::uint32_t kIntraScanLeft = 0x26CA40;
inline constexpr std::uint32_t kInterScan8x8 = 0x26CAC0;
inline constexpr std::uint32_t kInterScan8x4 = 0x26CB00;
inline constexpr std::uint32_t kInterScan4x8 = 0x26CB24;
inline constexpr std::uint32_t kTransformIntra = 0x26C690;
inline constexpr std::uint32_t kTransformInter = 0x26C6D8;
inline constexpr std::uint32_t kFilterK1 = 0x26C7A0;
inline constexpr std::uint32_t kFilterK2 = 0x26C798;
inline constexpr std::uint32_t kMixBins = 0x26C9D8;
inline constexpr std::uint32_t kDcEscape = 119;
inline constexpr std::uint32_t kMotionEscape = 1099;
}  // namespace codec

// Constants of one 8x8 inverse transform: c0, c1 and the pairs P1..P6 as lo[0..5], hi[0..5].
struct TransformSet {
  std::int32_t c0 = 0;
  std::int32_t c1 = 0;
  std::int32_t lo[6] = {};
  std::int32_t hi[6] = {};
};

struct CodecTables {
  TransformSet intra;  // set A
  TransformSet inter;  // set B
  std::int16_t k1 = 0;
  std::int16_t k2 = 0;
  bool loaded = false;
};

// Fills the transform sets and filter constants; false (tables unloaded) for an empty section.
bool LoadCodecTables(const std::vector<std::uint8_t>& section, CodecTables& tables);

// Bounded reads of the section by virtual address: anything outside reads as 0.
class CodecSection {
 public:
  CodecSection() = default;
  explicit CodecSection(const std::vector<std::uint8_t>* bytes)
      : data_(bytes != nullptr ? bytes->data() : nullptr), size_(bytes != nullptr ? bytes->size() : 0) {}

  bool Empty() const { return size_ == 0; }
  std::uint8_t U8(std::uint32_t address) const {
    const std::uint32_t offset = address - kCodecSectionAddress;
    return offset < size_ ? data_[offset] : 0;
  }
  std::uint16_t U16(std::uint32_t address) const {
    const std::uint32_t offset = address - kCodecSectionAddress;
    if (offset >= size_ || size_ - offset < 2) return 0;
    std::uint16_t value;
    std::memcpy(&value, data_ + offset, 2);
    return value;
  }
  std::int16_t I16(std::uint32_t address) const { return static_cast<std::int16_t>(U16(address)); }
  std::uint32_t U32(std::uint32_t address) const {
    const std::uint32_t offset = address - kCodecSectionAddress;
    if (offset >= size_ || size_ - offset < 4) return 0;
    std::uint32_t value;
    std::memcpy(&value, data_ + offset, 4);
    return value;
  }
  const std::uint8_t* Pointer(std::uint32_t address, std::uint32_t bytes) const {
    const std::uint32_t offset = address - kCodecSectionAddress;
    if (offset >= size_ || size_ - offset < bytes) return nullptr;
    return data_ + offset;
  }

  // One symbol of the variable-length code table at `table` (u16 entries; entry 0's low 4 bits
  // give the bits to look at; a leaf has its length in the low 4 bits and the symbol above; an
  // entry with low bits 0 points at a subtable that many u16 places from the current table's
  // start). Returns -1 for a code the table does not hold.
  int DecodeSymbol(XmvBitReader& bits, std::uint32_t table) const {
    std::uint32_t width = U16(table) & 15;
    for (int depth = 0; depth < 8; ++depth) {
      const std::uint16_t entry = U16(table + 2 * (1 + bits.Peek(width)));
      if ((entry & 15) != 0) {
        bits.Skip(entry & 15);
        return entry >> 4;
      }
      if (entry == 0) return -1;
      table += 2u * (entry >> 4);
      const std::uint16_t head = U16(table);
      bits.Skip(head >> 4);
      width = head & 15;
    }
    return -1;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace xmv
