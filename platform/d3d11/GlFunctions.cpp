#include "platform/d3d11/GlFunctions.h"

#include <SDL3/SDL_video.h>

#include <algorithm>
#include <chrono>

#include "platform/d3d11/GlCallTiming.h"

namespace zov::platform::d3d11 {

GlFunctions gl;

namespace {

GlFunctions driver;  // the entry points as loaded, whatever `gl` holds
bool timing = false;
GlCallTotals totals;

// Adds the time `entry` takes to the totals; every thunk, and the calibration below, runs
// this same code, so the calibration sees the thunks' own cost.
template <class Result, class... Args>
inline Result TimedCall(Result(APIENTRY* entry)(Args...), Args... args) {
  const auto start = std::chrono::steady_clock::now();
  struct Account {
    std::chrono::steady_clock::time_point start;
    ~Account() {
      totals.nanoseconds += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
      ++totals.calls;
    }
  } account{start};
  return entry(args...);
}

// One thunk per entry point: it calls the driver's function between two clock readings.
template <class Pointer>
struct Timed;
template <class Result, class... Args>
struct Timed<Result(APIENTRY*)(Args...)> {
  template <Result(APIENTRY* GlFunctions::*Entry)(Args...)>
  static Result APIENTRY Call(Args... args) {
    return TimedCall(driver.*Entry, args...);
  }
};

void APIENTRY DoNothing(GLuint) {}
// Reached through variables, as the layer reaches the driver and the thunks through `gl`,
// so the compiler can neither inline nor drop the calls.
void(APIENTRY* volatile nothing)(GLuint) = &DoNothing;
void APIENTRY TimedNothing(GLuint value) { TimedCall(nothing, value); }
void(APIENTRY* volatile timedNothing)(GLuint) = &TimedNothing;

void Install() {
  if (!timing) {
    gl = driver;
    return;
  }
#define ZOV_GL_TIMED(type, name) gl.name = driver.name ? &Timed<type>::Call<&GlFunctions::name> : nullptr;
  ZOV_GL_FUNCTIONS(ZOV_GL_TIMED)
#undef ZOV_GL_TIMED
}

}  // namespace

bool LoadGlFunctions() {
  GlFunctions table;
  bool complete = true;
#define ZOV_GL_LOAD(type, name)                                                           \
  table.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                 \
  complete = complete && table.name != nullptr;
  ZOV_GL_FUNCTIONS(ZOV_GL_LOAD)
#undef ZOV_GL_LOAD
  if (!complete) return false;
  driver = table;
  Install();
  return true;
}

void GlCallTiming::Enable(bool on) {
  timing = on;
  Install();
}

GlCallTotals GlCallTiming::Totals() { return totals; }

void GlCallTiming::Reset() { totals = {}; }

double GlCallTiming::CalibrateOverhead(std::uint32_t calls) {
  using Clock = std::chrono::steady_clock;
  const GlCallTotals saved = totals;
  double best = -1.0;
  for (int round = 0; round < 5; ++round) {
    const auto direct0 = Clock::now();
    for (std::uint32_t i = 0; i < calls; ++i) nothing(i);
    const auto direct1 = Clock::now();
    totals = {};
    for (std::uint32_t i = 0; i < calls; ++i) timedNothing(i);
    const auto timed1 = Clock::now();
    const double direct = std::chrono::duration<double, std::nano>(direct1 - direct0).count();
    const double timed = std::chrono::duration<double, std::nano>(timed1 - direct1).count();
    // What a caller waits beyond the call itself and beyond what the thunk counts as the
    // driver's: the clock reading after the first one's value, the one before the second's,
    // the bookkeeping and the extra call.
    const double outside = (timed - static_cast<double>(totals.nanoseconds) - direct) / calls;
    if (best < 0.0 || outside < best) best = outside;
  }
  totals = saved;
  return std::max(best, 0.0);
}

}  // namespace zov::platform::d3d11
