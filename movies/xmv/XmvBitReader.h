#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xmv {

// Reads a frame's bits: 32-bit little-endian words, each from its most significant bit.
// Past the end of the data it yields zero bits and remembers that it ran over, so a damaged
// frame stops instead of looping on made-up codes.
class XmvBitReader {
 public:
  XmvBitReader(const std::uint8_t* data, std::size_t bytes)
      : data_(data), words_(bytes / 4), bits_(static_cast<std::uint64_t>(bytes / 4) * 32) {}

  // Up to 32 bits, without consuming them.
  std::uint32_t Peek(unsigned count) const {
    if (count == 0) return 0;
    const std::uint64_t word = pos_ >> 5;
    const std::uint64_t both = (static_cast<std::uint64_t>(Word(word)) << 32) | Word(word + 1);
    return static_cast<std::uint32_t>((both << (pos_ & 31)) >> (64 - count));
  }
  void Skip(unsigned count) { pos_ += count; }
  std::uint32_t Read(unsigned count) {
    const std::uint32_t value = Peek(count);
    pos_ += count;
    return value;
  }
  std::uint32_t Bit() { return Read(1); }
  // '0' 0, '10' 1, '11' 2.
  std::uint32_t Read012() {
    if (Bit() == 0) return 0;
    return Bit() == 0 ? 1 : 2;
  }
  bool Overrun() const { return pos_ > bits_; }
  std::uint64_t Position() const { return pos_; }
  void SetPosition(std::uint64_t bit) { pos_ = bit; }

 private:
  std::uint32_t Word(std::uint64_t index) const {
    if (index >= words_) return 0;
    std::uint32_t value;
    std::memcpy(&value, data_ + index * 4, 4);
    return value;  // the words are little-endian, as is the host
  }

  const std::uint8_t* data_;
  std::uint64_t words_;
  std::uint64_t bits_;
  std::uint64_t pos_ = 0;
};

}  // namespace xmv
