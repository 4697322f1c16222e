#pragma once
// Time spent inside the OpenGL driver, for benchmarks: while on, every GL call the layer
// makes goes through a thunk that adds its duration to a running total. While off, the
// layer calls the driver's entry points directly and pays nothing.
#include <cstdint>

namespace zov::platform::d3d11 {

struct GlCallTotals {
  std::uint64_t calls = 0;
  std::uint64_t nanoseconds = 0;
};

class GlCallTiming {
 public:
  // Takes effect at once for the current entry points and for every context made later.
  static void Enable(bool on);
  static GlCallTotals Totals();
  static void Reset();
  // The nanoseconds each timed call adds outside the interval it counts as the driver's
  // (the thunk's clock readings and bookkeeping), which therefore land in the caller's
  // share of a frame. Measured over `calls` calls of a thunk around a function that does
  // nothing, best of a few rounds; the totals are left as they were.
  static double CalibrateOverhead(std::uint32_t calls = 200000);
};

}  // namespace zov::platform::d3d11
