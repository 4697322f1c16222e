#include "platform/d3d11/GlFunctions.h"

#include <SDL3/SDL_video.h>

#include <chrono>

#include "platform/d3d11/GlCallTiming.h"

namespace zov::platform::d3d11 {

GlFunctions gl;

namespace {

GlFunctions driver;  // the entry points as loaded, whatever `gl` holds
bool timing = false;
GlCallTotals totals;

// One thunk per entry point: it calls the driver's function between two clock readings.
template <class Pointer>
struct Timed;
template <class Result, class... Args>
struct Timed<Result(APIENTRY*)(Args...)> {
  template <Result(APIENTRY* GlFunctions::*Entry)(Args...)>
  static Result APIENTRY Call(Args... args) {
    const auto start = std::chrono::steady_clock::now();
    struct Account {
      std::chrono::steady_clock::time_point start;
      ~Account() {
        totals.nanoseconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
        ++totals.calls;
      }
    } account{start};
    return (driver.*Entry)(args...);
  }
};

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

}  // namespace zov::platform::d3d11
