#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "scene/NiMath.h"

namespace zov::script {

// A native's argument block: the cells the script pushed (first argument lowest), over which
// the native writes its result. The native-call layer has checked that the block and the
// result lie in the running thread's data stack; the addresses a script hands over inside the
// cells (strings, referenced variables) are checked here. An address outside script memory
// halts the running thread and reads as null or 0, so one bad script cannot reach the rest of
// the heap.
class NativeArgs {
 public:
  explicit NativeArgs(std::uint32_t args);

  std::uint32_t Address() const { return args_; }
  std::uint32_t Word(int i) const {
    std::uint32_t v;
    std::memcpy(&v, cells_ + 4 * i, 4);
    return v;
  }
  std::int32_t Int(int i) const { return static_cast<std::int32_t>(Word(i)); }
  float Float(int i) const { return std::bit_cast<float>(Word(i)); }
  bool Bool(int i) const { return (Word(i) & 0xff) != 0; }
  // The string whose VM address is argument i: null for the address 0, and for an address
  // outside script memory (which halts the thread).
  const char* String(int i) const { return StringAt(Word(i)); }
  // The value of the script variable whose VM address is argument i (an object reference);
  // 0 for an address outside script memory (which halts the thread).
  std::uint32_t Referenced(int i) const;
  // A string given by VM address, checked as String does.
  static const char* StringAt(std::uint32_t address);

  void ReturnWord(std::uint32_t v) { std::memcpy(cells_, &v, 4); }
  void ReturnInt(std::int32_t v) { ReturnWord(static_cast<std::uint32_t>(v)); }
  void ReturnFloat(float v) { ReturnWord(std::bit_cast<std::uint32_t>(v)); }
  void ReturnBool(bool v) { ReturnWord(v ? 1u : 0u); }
  // A 12-byte point; only for rows whose result is 12 bytes.
  void ReturnPoint(const ni::NiPoint3& p) {
    const float v[3] = {p.x, p.y, p.z};
    std::memcpy(cells_, v, 12);
  }

 private:
  std::uint32_t args_;
  std::uint8_t* cells_;
};

}  // namespace zov::script
