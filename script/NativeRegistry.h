#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/NativeInfo.h"

namespace zov::script {

struct NativeContext;

// The code of one native: reads its arguments from the block at the VM address `args` and
// writes its result there; what it keeps between calls, and the level it acts on, are the
// calling program's `context`. False when it does not carry the native out; the native-call layer
// then reports the row once and zeroes the result.
using NativeFunction = bool (*)(NativeContext& context, const NativeInfo& row, std::uint32_t args);

// One entry of a family of natives: the row (class, index) and its code.
struct NativeEntry {
  std::uint32_t cls;
  std::uint32_t index;
  NativeFunction function;
};

// Code by row of the native table.
class NativeTable {
 public:
  // Enters a family's entries. Refused as a whole (false, with a message) when an entry
  // names no row of the table, has no code, or names a row that already has code.
  bool Enter(std::span<const NativeEntry> family);
  // The code of a row of the table, or null.
  NativeFunction Find(const NativeInfo& row) const;

 private:
  static constexpr std::size_t kMaxRows = 512;
  std::array<NativeFunction, kMaxRows> slots_{};
};

// The code the level natives give a row, or null: every family of script/natives/,
// entered into one table the first time a native is called.
NativeFunction RegisteredNative(const NativeInfo& row);

}  // namespace zov::script
