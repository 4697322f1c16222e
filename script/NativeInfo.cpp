#include "script/NativeInfo.h"

#include <algorithm>
#include <iterator>

namespace zov::script {

namespace {

// Rows are kept in (class, index) order so that a lookup is a binary search. Level natives
// join this table with the code that carries them out.
constexpr NativeInfo kNatives[] = {
    {0, 3, 8, 4, ""},
    {0, 4, 8, 4, ""},
    {0, 5, 8, 4, "strstr"},
    {0, 6, 4, 4, ""},
    {0, 7, 4, 4, "op:float.neg"},
    {0, 8, 4, 4, "op:bool.not"},
    {0, 9, 8, 4, "op:float.add"},
    {0, 10, 8, 4, "op:float.sub"},
    {0, 11, 8, 4, "op:float.div"},
    {0, 12, 8, 4, "op:float.mul"},
    {0, 13, 8, 4, ""},
    {0, 14, 8, 4, ""},
    {0, 15, 8, 4, ""},
    {0, 16, 8, 4, ""},
    {0, 17, 8, 4, ""},
    {0, 18, 8, 4, ""},
    {0, 19, 4, 4, "op:int.to_float"},
    {0, 20, 4, 4, ""},
    {0, 21, 4, 4, "op:int.neg"},
    {0, 22, 4, 4, "op:bool.not"},
    {0, 23, 8, 4, "op:int.add"},
    {0, 24, 8, 4, "op:int.sub"},
    {0, 25, 8, 4, "op:int.div"},
    {0, 26, 8, 4, "op:int.mul"},
    {0, 27, 8, 4, ""},
    {0, 28, 8, 4, ""},
    {0, 29, 8, 4, ""},
    {0, 30, 8, 4, ""},
    {0, 31, 8, 4, ""},
    {0, 32, 8, 4, ""},
    {0, 33, 8, 4, "op:int.eq"},
    {0, 34, 8, 4, "op:int.ne"},
    {0, 35, 4, 4, ""},
    {0, 36, 8, 4, ""},
    {0, 37, 8, 4, ""},
    {0, 38, 8, 4, ""},
    {0, 39, 8, 4, ""},
    {0, 40, 8, 4, ""},
    {0, 41, 8, 4, "op:bool.or"},
    {0, 42, 8, 4, ""},
    {0, 43, 8, 4, ""},
    {0, 44, 8, 4, ""},
    {0, 45, 8, 4, ""},
    {0, 46, 8, 4, ""},
    {0, 47, 8, 4, ""},
    {0, 48, 8, 4, ""},
    {0, 49, 8, 4, ""},
    {0, 50, 8, 4, ""},
    {0, 51, 8, 4, "op:bool.or"},
    {0, 52, 8, 4, "op:float.ge"},
    {0, 53, 8, 4, "op:float.lt"},
    {0, 54, 8, 4, "op:float.ge"},
    {0, 55, 8, 4, "op:float.lt"},
    {0, 56, 4, 4, "sqrt"},
    {0, 57, 4, 4, "sin"},
    {0, 58, 4, 4, "cos"},
    {0, 59, 4, 4, "abs"},
    {0, 60, 8, 4, "rand"},
    {0, 62, 8, 0, "ZsLookAt"},
    {0, 393, 0, 0, "__detach__"},
    {10, 3, 20, 0, "FireWeapon"},
    {10, 4, 4, 4, "HasTakenDamage"},
    {10, 5, 4, 0, "ClearDamageFlag"},
    {11, 3, 8, 0, "Activate"},
    {11, 4, 4, 0, "Deactivate"},
    {11, 5, 8, 0, "SetAmmo"},
    {11, 6, 4, 4, "GetAmmo"},
    {11, 7, 8, 0, "SetActiveAmmo"},
    {11, 8, 4, 4, "GetActiveAmmo"},
    {16, 3, 8, 0, "SetRadius"},
    {16, 4, 4, 4, "GetRadius"},
    {16, 5, 8, 0, "SetHeight"},
    {16, 6, 4, 4, "GetHeight"},
    {16, 7, 8, 0, "SetDensity"},
    {16, 8, 4, 4, "GetDensity"},
};

constexpr bool RowBefore(const NativeInfo& a, const NativeInfo& b) {
  return a.cls != b.cls ? a.cls < b.cls : a.index < b.index;
}

constexpr bool IsOrdered() {
  for (std::size_t i = 1; i < std::size(kNatives); ++i) {
    if (!RowBefore(kNatives[i - 1], kNatives[i])) return false;
  }
  return true;
}
static_assert(IsOrdered(), "native rows must be ordered by class, then index, without repeats");

// Class 0 holds nearly every row and every operator: its rows are found by direct index.
struct ClassZeroIndex {
  static constexpr std::uint32_t kSize = 394;
  const NativeInfo* rows[kSize] = {};
  ClassZeroIndex() {
    for (const NativeInfo& row : kNatives) {
      if (row.cls == 0 && row.index < kSize) rows[row.index] = &row;
    }
  }
};

}  // namespace

const NativeInfo* FindNative(std::uint32_t cls, std::uint32_t index) {
  static const ClassZeroIndex classZero;
  if (cls == 0 && index < ClassZeroIndex::kSize) return classZero.rows[index];
  NativeInfo key{cls, index, 0, 0, ""};
  const NativeInfo* row = std::lower_bound(std::begin(kNatives), std::end(kNatives), key, RowBefore);
  return row != std::end(kNatives) && row->cls == cls && row->index == index ? row : nullptr;
}

const NativeInfo* NativeTableBegin() { return std::begin(kNatives); }
const NativeInfo* NativeTableEnd() { return std::end(kNatives); }

}  // namespace zov::script
