#include "bench/AllocationCounter.h"

// The replaced operator new pairs with the replaced operator delete; GCC cannot see that
// once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zov::bench {

long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace zov::bench
