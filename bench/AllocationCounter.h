#pragma once

namespace zov::bench {

// Allocations through the global operator new since the program started. A benchmark
// binary that links the counter replaces operator new and delete for the whole program.
long long AllocationCount();

}  // namespace zov::bench
