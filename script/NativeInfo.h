#pragma once
#include <cstdint>

namespace zov::script {

// One row of the native table: a native named by (class, index), the bytes of arguments it
// pops and of the result it leaves.
struct NativeInfo {
  std::uint32_t cls;
  std::uint32_t index;
  std::uint32_t argBytes;
  std::uint32_t retBytes;
  const char* name;  // "" for an unnamed row
};

// The row of (cls, index), or null when the table has none.
const NativeInfo* FindNative(std::uint32_t cls, std::uint32_t index);
// The whole table, ordered by class, then index.
const NativeInfo* NativeTableBegin();
const NativeInfo* NativeTableEnd();

}  // namespace zov::script
