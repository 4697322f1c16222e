#pragma once
#include <cstdint>

#include "script/NativeInfo.h"

namespace zov::script {

struct NativeContext;

// The natives dispatcher: carries out the native of `row` with its arguments at the VM
// address `args` and writes its result there, acting on the level of `context` and keeping
// its choices and handles there. False for a native it does not carry out.
bool Call(NativeContext& context, const NativeInfo& row, std::uint32_t args);

}  // namespace zov::script
