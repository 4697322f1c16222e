#pragma once
#include <cstddef>
#include <cstdint>

namespace zov::phys {

// zov::QSort, step for step, over records that lead with a u32 key compared as unsigned
// (the records the character sweep sorts). The same comparisons and exchanges in the same
// order leave equal keys exactly where QSort leaves them; the compiler sees the
// comparison and moves whole records.
template <typename Record>
void KeyQSort(Record* base, std::size_t count) {
  if (count < 2) return;
  auto compare = [](const Record* a, const Record* b) {
    const std::uint32_t ka = a->key;
    const std::uint32_t kb = b->key;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
  };
  auto exchange = [](Record* a, Record* b) {
    if (a == b) return;
    const Record t = *a;
    *a = *b;
    *b = t;
  };
  constexpr std::size_t kStackPairs = 30;
  constexpr std::size_t kShortSortSize = 8;
  Record* loStack[kStackPairs];
  Record* hiStack[kStackPairs];
  std::size_t depth = 0;
  Record* lo = base;
  Record* hi = base + (count - 1);
  for (;;) {
    const std::size_t size = std::size_t(hi - lo) + 1;
    if (size <= kShortSortSize) {
      // Selection sort: repeatedly moves the last maximum to the end.
      Record* last = hi;
      while (last > lo) {
        Record* max = lo;
        for (Record* p = lo + 1; p <= last; ++p) {
          if (compare(p, max) > 0) max = p;
        }
        exchange(max, last);
        --last;
      }
    } else {
      Record* mid = lo + size / 2;
      if (compare(lo, mid) > 0) exchange(lo, mid);
      if (compare(lo, hi) > 0) exchange(lo, hi);
      if (compare(mid, hi) > 0) exchange(mid, hi);
      Record* loguy = lo;
      Record* higuy = hi;
      for (;;) {
        if (mid > loguy) {
          do {
            ++loguy;
          } while (loguy < mid && compare(loguy, mid) <= 0);
        }
        if (mid <= loguy) {
          do {
            ++loguy;
          } while (loguy <= hi && compare(loguy, mid) <= 0);
        }
        do {
          --higuy;
        } while (higuy > mid && compare(higuy, mid) > 0);
        if (higuy < loguy) break;
        exchange(loguy, higuy);
        if (mid == higuy) mid = loguy;
      }
      ++higuy;
      if (mid < higuy) {
        do {
          --higuy;
        } while (higuy > mid && compare(higuy, mid) == 0);
      }
      if (mid >= higuy) {
        do {
          --higuy;
        } while (higuy > lo && compare(higuy, mid) == 0);
      }
      if (higuy - lo >= hi - loguy) {
        if (lo < higuy) {
          loStack[depth] = lo;
          hiStack[depth] = higuy;
          ++depth;
        }
        if (loguy < hi) {
          lo = loguy;
          continue;
        }
      } else {
        if (loguy < hi) {
          loStack[depth] = loguy;
          hiStack[depth] = hi;
          ++depth;
        }
        if (lo < higuy) {
          hi = higuy;
          continue;
        }
      }
    }
    if (depth == 0) return;
    --depth;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}

}  // namespace zov::phys
