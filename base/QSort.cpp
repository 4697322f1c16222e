/*
 * Sorts fixed-width records in place, swapping them byte by byte and judging order only through
 * the comparator. Ranges of more than eight elements are partitioned around a median of three, and
 * shorter ones go to ShortSort. A local stack of pending ranges replaces recursion, and the sort
 * ends when it is empty. Equal keys do not keep their input order: where they end depends on the
 * exact sequence of comparisons and exchanges, so changing either can reorder them.
 */
#include "base/QSort.h"

#include <cstring>

namespace zov {
namespace {

void Exchange(unsigned char* a, unsigned char* b, std::size_t width) {
  if (a == b) return;
  for (std::size_t i = 0; i < width; ++i) {
    unsigned char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Selection sort of [lo, hi]: repeatedly moves the last maximum to the end.
void ShortSort(unsigned char* lo, unsigned char* hi, std::size_t width, QSortCompare compare) {
  while (hi > lo) {
    unsigned char* max = lo;
    for (unsigned char* p = lo + width; p <= hi; p += width) {
      // The strict test keeps the earliest of equal maxima, so two equal records A, B leave as B,
      // A.
      if (compare(p, max) > 0) max = p;
    }
    Exchange(max, hi, width);
    hi -= width;
  }
}

// The loop goes on with the smaller part, at most half the range, so each pending pair needs twice
// the elements: 30 pairs cover about 8 * 2^30.
constexpr std::size_t kStackPairs = 30;
constexpr std::size_t kShortSortSize = 8;

}  // namespace

void QSort(void* base, std::size_t count, std::size_t width, QSortCompare compare) {
  // Also keeps count - 1 from wrapping and the size division from dividing by zero.
  if (count < 2 || width == 0) return;

  unsigned char* loStack[kStackPairs];
  unsigned char* hiStack[kStackPairs];
  std::size_t depth = 0;

  unsigned char* lo = static_cast<unsigned char*>(base);
  unsigned char* hi = lo + width * (count - 1);

  for (;;) {
    const std::size_t size = static_cast<std::size_t>(hi - lo) / width + 1;
    if (size <= kShortSortSize) {
      ShortSort(lo, hi, width, compare);
    } else {
      unsigned char* mid = lo + (size / 2) * width;
      if (compare(lo, mid) > 0) Exchange(lo, mid, width);
      if (compare(lo, hi) > 0) Exchange(lo, hi, width);
      if (compare(mid, hi) > 0) Exchange(mid, hi, width);

      unsigned char* loguy = lo;
      unsigned char* higuy = hi;
      for (;;) {
        // The upward scan runs in two stages so that it steps over the pivot without comparing it
        // with itself.
        if (mid > loguy) {
          do {
            loguy += width;
          } while (loguy < mid && compare(loguy, mid) <= 0);
        }
        if (mid <= loguy) {
          do {
            loguy += width;
          } while (loguy <= hi && compare(loguy, mid) <= 0);
        }
        do {
          higuy -= width;
        } while (higuy > mid && compare(higuy, mid) > 0);
        if (higuy < loguy) break;
        Exchange(loguy, higuy, width);
        // The exchange has just moved the pivot record to loguy, so mid must follow it.
        if (mid == higuy) mid = loguy;
      }

      higuy += width;
      // Elements equal to the pivot next to the split are already in place; stepping higuy below
      // them keeps them out of the lower part.
      if (mid < higuy) {
        do {
          higuy -= width;
        } while (higuy > mid && compare(higuy, mid) == 0);
      }
      if (mid >= higuy) {
        do {
          higuy -= width;
        } while (higuy > lo && compare(higuy, mid) == 0);
      }

      // Process the smaller part now and push the larger one, so the stack stays shallow.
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

int CompareFloatKeys(const void* a, const void* b) {
  float ka;
  float kb;
  std::memcpy(&ka, static_cast<const unsigned char*>(a) + 4, sizeof ka);
  std::memcpy(&kb, static_cast<const unsigned char*>(b) + 4, sizeof kb);
  if (ka < kb) return -1;
  if (kb < ka) return 1;
  return 0;
}

}  // namespace zov
