#pragma once
#include <cstddef>

namespace zov {

// Comparator of two element addresses: negative, zero or positive.
using QSortCompare = int (*)(const void* a, const void* b);

// The one general sort of the game. Several systems rely on equal keys ending in exactly
// the order this algorithm leaves them, so it must not be swapped for another sort.
// Allocates nothing and never recurses.
void QSort(void* base, std::size_t count, std::size_t width, QSortCompare compare);

// Compares the 32-bit float key at byte 4 of two records; equal keys and NaNs give 0.
int CompareFloatKeys(const void* a, const void* b);

}  // namespace zov
