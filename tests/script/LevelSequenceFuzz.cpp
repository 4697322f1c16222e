// Plays a level through a sequence of steps: each step is a native of any family with its
// arguments, or a pad state held for some ticks, and the whole level (script, characters,
// AI, physics, effects, streaming, HUD, sound) runs for a few ticks after it. After every
// step the level must hold together: positions finite, every agent's path the one a fresh
// finder finds on its net, and its objects, nets and voices bounded while the stages
// stream out and back in. The decoding is in LevelSequence.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/script/LevelSequence.h"

// Each input loads a level afresh, and the allocator's default quarantine (256 MB) then
// keeps handing out new pages: a smaller one doubles the rate and still outlives a step.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov;
  // The copy's files and the sound device are made once; each input plays a level of its own.
  static script::test::SequenceDevice* device = new script::test::SequenceDevice;
  script::test::SequenceLevel level(*device);
  if (!level.Ok()) {
    std::fprintf(stderr, "the sequence level does not load: %s\n", level.Error().c_str());
    std::abort();
  }
  // LEVEL_SEQUENCE_TRACE=1 prints each step and the level's state after it.
  static const bool trace = std::getenv("LEVEL_SEQUENCE_TRACE") != nullptr;
  script::test::SequenceReader reader(data, size);
  while (!reader.Done()) {
    const script::test::SequenceStep step = reader.Next();
    level.Play(step);
    if (trace) std::fprintf(stderr, "%d %s: %s\n", level.Steps(), step.Describe().c_str(), level.Trace().c_str());
    const std::string broken = level.CheckInvariants();
    if (!broken.empty()) {
      std::fprintf(stderr, "after step %d (%s): %s\n", level.Steps(), step.Describe().c_str(), broken.c_str());
      std::abort();
    }
  }
  return 0;
}
