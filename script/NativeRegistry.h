#pragma once
#include <cstdint>
#include <span>

#include "script/NativeInfo.h"

namespace zov::script {

// The code of one native: reads its arguments from the block at the VM address `args` and
// writes its result there. False when it does not carry the native out; the native-call layer
// then reports the row once and zeroes the result.
using NativeFunction = bool (*)(const NativeInfo& row, std::uint32_t args);

// One entry of a family of natives: the row (class, index) and its code.
struct NativeEntry {
  std::uint32_t cls;
  std::uint32_t index;
  NativeFunction function;
};

// Enters a family's entries into the dispatcher. Refused as a whole (false, with a message)
// when an entry names no row of the table, has no code, or names a row that already has code.
bool RegisterNatives(std::span<const NativeEntry> family);
// Forgets every registered native.
void ClearRegisteredNatives();
// The registered code of a row of the table, or null.
NativeFunction RegisteredNative(const NativeInfo& row);

}  // namespace zov::script
