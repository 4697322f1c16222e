#pragma once
#include <cstdint>

#include "script/NativeInfo.h"

namespace zov::script {

struct NativeContext;

// The machine's native call: finds the row, runs an operator or hands the native to Call,
// and leaves the result where the arguments began. Arguments that do not lie in the running
// thread's data stack halt the thread.
void InvokeNative(NativeContext& natives, std::uint32_t cls, std::uint32_t index, std::uint32_t* stackTop);
// The class-0 operators 3 to 60, on the cells below *stackTop; false for any other index.
bool RunOperator(std::uint32_t index, std::uint32_t* stackTop);
// 0 when a < b, 1 when equal, 2 when a > b, 3 when either is a NaN.
int CompareFloats(double a, double b);
// 0 for equal addresses (both 0 included), 1 when exactly one is 0, else the unsigned byte
// comparison of the two strings: -1, 0 or 1. A string outside script memory halts the running
// thread and compares as unequal.
int CompareStrings(std::uint32_t a, std::uint32_t b);
// "NOT PORTED native <class>:<index> <name>" on stderr, once per row for the whole run.
void ReportNotPortedNative(const NativeInfo& row);

}  // namespace zov::script
