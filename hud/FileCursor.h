#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace zov::game {

// Reads the little-endian event, lip-sync key and face files. Every read past the end of
// the bytes gives zero bytes, so a short file reads as zero counts and values; the
// position stops at the end, and AtEnd tells a record that would lie wholly past it.
class FileCursor {
 public:
  explicit FileCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Copies n bytes, zeros where the file has none.
  void Read(void* out, std::size_t n) {
    auto* dst = static_cast<std::uint8_t*>(out);
    const std::size_t have = std::min(n, Remaining());
    if (have != 0) std::memcpy(dst, bytes_.data() + pos_, have);
    if (have < n) std::memset(dst + have, 0, n - have);
    Skip(n);
  }
  // The position never passes the end, so it always points into (or just past) the bytes.
  void Skip(std::size_t n) { pos_ += std::min(n, Remaining()); }

  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::int16_t I16() { return Get<std::int16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::int32_t I32() { return Get<std::int32_t>(); }
  float F32() { return Get<float>(); }

  // The 32-byte header compared as a NUL-terminated text.
  static bool HeaderIs(const char (&header)[32], const char* text) { return std::strcmp(header, text) == 0; }
  void Header(char (&out)[32]) {
    Read(out, 32);
    out[31] = '\0';  // a header without a NUL matches no version text either way
  }

  // A u16 length n and n bytes, cut at the first NUL; n = 0 gives no string.
  std::optional<std::string> String() {
    std::uint16_t n = U16();
    if (n == 0) return std::nullopt;
    std::string text(n, '\0');
    Read(text.data(), n);
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  // Whether nothing of the next record is in the file: such records are not made, so a
  // hostile count neither loops nor allocates beyond the file.
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  // How many records of `size` bytes of a count have at least one byte in the file.
  std::size_t Bounded(std::uint64_t count, std::size_t size) const {
    std::uint64_t present = (Remaining() + size - 1) / size;
    return static_cast<std::size_t>(count < present ? count : present);
  }
  std::size_t Position() const { return pos_; }

 private:
  template <class T>
  T Get() {
    T value;
    Read(&value, sizeof(T));
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace zov::game
