// Parses arbitrary bytes as a WAV sound, as loaded and as streamed: sounds come from the
// player's game files, so no file may crash the reader or make it read outside the bytes.

#include <cstdint>
#include <cstdlib>

#include "audio/sound/SoundSample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool streamed : {false, true}) {
    zov::sound::SoundSample sample;
    if (!sample.ParseWav(data, size, streamed)) continue;
    // What was kept lies inside the file and fits the limits the voices rely on.
    if (sample.data.size() != sample.bufferBytes || sample.bufferBytes < 4 ||
        sample.dataOffset + static_cast<uint64_t>(sample.bufferBytes) > size) {
      std::abort();
    }
  }
  return 0;
}
