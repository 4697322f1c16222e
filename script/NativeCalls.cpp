/*
 * Runs the calls a script makes to native functions, working on argument cells in the VM's memory.
 * InvokeNative finds the row, checks that arguments and result fit the data stack, then tries the
 * built-in operators of class 0 before handing over to the general dispatcher. Both routes write
 * the result over the first argument and leave the stack top just past it. Operators work on raw
 * 32-bit cells, so that NaN bits and integer wraparound come out the same whatever the host does.
 */
#include "script/NativeCalls.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/Random.h"
#include "script/MemoryManager.h"
#include "script/Natives.h"
#include "script/Thread.h"

namespace zov::script {

namespace {

constexpr std::uint32_t kQuietBit = 0x00400000;
constexpr std::uint32_t kSignBit = 0x80000000;
constexpr std::uint32_t kTrigNaN = 0xffc00000;
constexpr std::uint32_t kFloatOne = 0x3f800000;

std::uint32_t LoadCell(std::uint32_t a) {
  std::uint32_t v;
  std::memcpy(&v, FromVmAddr(a), 4);
  return v;
}

void StoreCell(std::uint32_t a, std::uint32_t v) { std::memcpy(FromVmAddr(a), &v, 4); }

float AsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::int32_t AsInt(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

bool IsNaN(std::uint32_t bits) { return (bits & 0x7f800000) == 0x7f800000 && (bits & 0x007fffff); }

// The NaN an f32 operator yields when an operand is a NaN: a lone NaN is taken; of two, the
// quiet one, else the larger significand, else the left one unless its sign is set.
std::uint32_t PickNaN(std::uint32_t left, std::uint32_t right) {
  std::uint32_t pick;
  if (!IsNaN(right)) {
    pick = left;
  } else if (!IsNaN(left)) {
    pick = right;
  } else if ((left & kQuietBit) != (right & kQuietBit)) {
    pick = (left & kQuietBit) ? left : right;
  } else {
    // Both are quiet or both signalling here, so the quiet bit is left out of the comparison.
    std::uint32_t ls = left & 0x3fffff, rs = right & 0x3fffff;
    if (ls != rs) {
      pick = ls > rs ? left : right;
    } else {
      pick = (left & kSignBit) ? right : left;
    }
  }
  // A signalling NaN comes out quiet: 0x7f800001 becomes 0x7fc00001.
  return pick | kQuietBit;
}

std::uint32_t FloatArithmetic(std::uint32_t index, std::uint32_t l, std::uint32_t r) {
  // NaNs are settled on the bits, because which operand's NaN a host operation passes on varies.
  // Other values are computed in double and rounded once to float.
  if (IsNaN(l) || IsNaN(r)) return PickNaN(l, r);
  double a = AsFloat(l), b = AsFloat(r);
  double v = index == 9 ? a + b : index == 10 ? a - b : index == 11 ? a / b : a * b;
  return Bits(static_cast<float>(v));
}

// Comparison by operator slot: 0 ==, 1 !=, 2 >=, 3 <=, 4 >, 5 <.
bool Compare(int slot, int c) {
  // c is a CompareFloats result: 0 less, 1 equal, 2 greater, 3 unordered. With a NaN operand only
  // != holds.
  switch (slot) {
    case 0: return c == 1;
    case 1: return c != 1;
    case 2: return c == 1 || c == 2;
    case 3: return c == 0 || c == 1;
    case 4: return c == 2;
    default: return c == 0;
  }
}

std::uint32_t MixedArithmetic(int slot, double a, double b) {
  double v = slot == 0 ? a + b : slot == 1 ? a - b : slot == 2 ? a / b : a * b;
  return Bits(static_cast<float>(v));
}

std::uint32_t FloatToInt(std::uint32_t bits) {
  float f = AsFloat(bits);
  // Beyond this limit the 64-bit cast would be undefined. Within it the value is truncated towards
  // zero and its low 32 bits kept, so 3000000000.0 reads as -1294967296 when taken as signed.
  if (std::isnan(f) || std::fabs(f) >= 9223372036854775808.0f) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(f));
}

std::uint32_t Trig(std::uint32_t bits, bool sine) {
  float f = AsFloat(bits);
  // An infinity gives the fixed NaN, while a NaN or a magnitude of 2^63 and more comes back
  // unchanged.
  if (std::isinf(f)) return kTrigNaN;
  if (std::isnan(f) || std::fabs(f) >= 9223372036854775808.0f) return bits;
  double v = sine ? std::sin(static_cast<double>(f)) : std::cos(static_cast<double>(f));
  return Bits(static_cast<float>(v));
}

std::uint32_t FindString(std::uint32_t left, std::uint32_t right) {
  if (!left || !right) return 0;
  const GameHeap& heap = MemoryManager::Heap();
  const char* haystack = heap.ScriptString(left);
  const char* needle = heap.ScriptString(right);
  if (!haystack || !needle) {
    HaltCurrentThread("string outside script memory");
    return 0;
  }
  ChargeBytes(std::strlen(haystack) + std::strlen(needle));
  const char* hit = std::strstr(haystack, needle);
  // The result is an address inside the left string, not an index: a hit 3 characters into a
  // string at 0x100 gives 0x103.
  return hit ? left + static_cast<std::uint32_t>(hit - haystack) : 0;
}

}  // namespace

int CompareFloats(double a, double b) {
  // Floats and 32-bit integers are both exact in double, so mixed comparisons lose nothing:
  // 16777217 is greater than 16777216.0.
  if (std::isnan(a) || std::isnan(b)) return 3;
  return a < b ? 0 : a == b ? 1 : 2;
}

int CompareStrings(std::uint32_t a, std::uint32_t b) {
  // Two nulls are equal, and a null differs from any string, even an empty one. A bad address
  // halts the thread and counts as different.
  if (a == b) return 0;
  if (!a || !b) return 1;
  const GameHeap& heap = MemoryManager::Heap();
  const char* sa = heap.ScriptString(a);
  const char* sb = heap.ScriptString(b);
  if (!sa || !sb) {
    HaltCurrentThread("string outside script memory");
    return 1;
  }
  ChargeBytes(std::strlen(sa) + std::strlen(sb));
  int c = std::strcmp(sa, sb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool RunOperator(std::uint32_t index, std::uint32_t* stackTop) {
  if (index < 3 || index > 60) return false;
  const NativeInfo* row = FindNative(0, index);
  const std::uint32_t top = *stackTop;
  // With two arguments and the top at 0x108, the cell is 0x100, the right operand is read from
  // 0x104 and the new top is 0x104.
  const std::uint32_t cell = top - row->argBytes;  // the result goes over the first argument
  const std::uint32_t l = LoadCell(cell);
  const std::uint32_t r = row->argBytes == 8 ? LoadCell(cell + 4) : 0;
  std::uint32_t result = 0;
  switch (index) {
    case 3: result = CompareStrings(l, r) == 0; break;
    case 4: result = CompareStrings(l, r) != 0; break;
    case 5: result = FindString(l, r); break;
    case 6: result = FloatToInt(l); break;
    case 7: result = l ^ kSignBit; break;
    case 8: result = AsFloat(l) == 0.0f; break;
    case 9: case 10: case 11: case 12: result = FloatArithmetic(index, l, r); break;
    case 13: case 14: case 15: case 16: case 17: case 18:
      // Comparing two floats yields 1.0f or 0, whereas the mixed and integer comparisons yield
      // integer 1 or 0.
      result = Compare(static_cast<int>(index - 13), CompareFloats(AsFloat(l), AsFloat(r))) ? kFloatOne : 0;
      break;
    // Only the low byte becomes the truth value and the upper three are kept: 0x100 gives 0x101.
    case 19: result = Bits(static_cast<float>(AsInt(l))); break;
    case 20: result = (l & ~0xffu) | (l != 0 ? 1u : 0u); break;
    case 21: result = 0u - l; break;
    // Unsigned arithmetic wraps on overflow, where signed would be undefined.
    case 22: result = l == 0; break;
    case 23: result = l + r; break;
    case 24: result = l - r; break;
    case 25:
      // Both cases are undefined in C++, and many processors trap on them; the script gets 0.
      result = (r == 0 || (AsInt(l) == INT32_MIN && AsInt(r) == -1))
                   ? 0u
                   : static_cast<std::uint32_t>(AsInt(l) / AsInt(r));
      break;
    case 26: result = l * r; break;
    case 27: result = l == r; break;
    // Booleans count by their low byte alone, as the other three may hold anything.
    case 28: result = l != r; break;
    case 29: result = AsInt(l) >= AsInt(r); break;
    case 30: result = AsInt(l) <= AsInt(r); break;
    case 31: result = AsInt(l) > AsInt(r); break;
    case 32: result = AsInt(l) < AsInt(r); break;
    case 33: result = (l & 0xff) == (r & 0xff); break;
    case 34: result = (l & 0xff) != (r & 0xff); break;
    case 35: result = l & 0xff; break;
    case 36: case 37: case 38: case 39:
      result = MixedArithmetic(static_cast<int>(index - 36), AsFloat(l), AsInt(r));
      break;
    case 40: case 41: case 42: case 43: case 44: case 45:
      result = Compare(static_cast<int>(index - 40), CompareFloats(AsFloat(l), AsInt(r)));
      break;
    case 46: case 47: case 48: case 49:
      result = MixedArithmetic(static_cast<int>(index - 46), AsInt(l), AsFloat(r));
      break;
    case 50: case 51: case 52: case 53: case 54: case 55:
      result = Compare(static_cast<int>(index - 50), CompareFloats(AsInt(l), AsFloat(r)));
      break;
    case 56: result = Bits(static_cast<float>(std::sqrt(static_cast<double>(AsFloat(l))))); break;
    case 57: result = Trig(l, true); break;
    case 58: result = Trig(l, false); break;
    case 59: result = l & ~kSignBit; break;
    case 60: {
      const float k = 1.0f / 32767.0f;
      float left = AsFloat(l), right = AsFloat(r);
      float v = static_cast<float>(game::Random());
      // A draw of 0 gives left and one of 32767 gives about right; right may be the smaller.
      result = Bits(left + v * k * (right - left));
      break;
    }
    default:
      return false;  // 61 has no row
  }
  StoreCell(cell, result);
  *stackTop = cell + 4;
  return true;
}

void ReportNotPortedNative(const NativeInfo& row) {
  static std::set<const NativeInfo*> reported;
  // Rows are told apart by address, so each one is reported once per process.
  if (!reported.insert(&row).second) return;
  std::fprintf(stderr, "NOT PORTED native %u:%u %s\n", row.cls, row.index,
               row.name[0] ? row.name : "(unnamed)");
}

void InvokeNative(NativeContext& natives, std::uint32_t cls, std::uint32_t index, std::uint32_t* stackTop) {
  const NativeInfo* row = FindNative(cls, index);
  // The stack top is left as it was, arguments included.
  if (!row) {
    std::fprintf(stderr, "illegal native %u:%u\n", cls, index);
    return;
  }
  const std::uint32_t top = *stackTop;
  const std::uint32_t args = top - row->argBytes;
  // The result overwrites the arguments and may be longer. With 4 bytes of arguments at 0x200 and
  // a 12-byte result, the range up to 0x20c must fit.
  const std::uint64_t span = std::max(row->argBytes, row->retBytes);
  bool inside;
  if (const Thread* t = CurrentThread()) {
    // The first test catches a top too small for the subtraction above, which would have wrapped.
    // The sums are 64-bit so that they cannot wrap either.
    inside = top >= row->argBytes && args >= t->dataStackBase &&
             args + span <= std::uint64_t{t->dataStackBase} + t->dataStackSize;
  } else {
    inside = top >= row->argBytes && MemoryManager::Heap().IsScriptRange(args, static_cast<std::uint32_t>(span));
  }
  if (!inside) {
    HaltCurrentThread("native arguments outside the data stack");
    return;
  }
  // An operator has moved the stack top itself. For the rest it is lowered to the arguments before
  // the call and raised by the result size after it.
  if (cls == 0 && RunOperator(index, stackTop)) return;
  *stackTop = args;
  if (!Call(natives, *row, args)) {
    ReportNotPortedNative(*row);
    // Without this the script would read its own arguments as the result.
    if (row->retBytes) std::memset(FromVmAddr(args), 0, row->retBytes);
  }
  *stackTop += row->retBytes;
}

}  // namespace zov::script
