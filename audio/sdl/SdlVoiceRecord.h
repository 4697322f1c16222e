#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/McpxStream.h"

namespace zov::platform {

// The backend's bookkeeping of one voice id.
struct SdlVoiceRecord {
  std::uint32_t flags = 0;
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 1;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t blockAlign = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t resumeOffset = 0;  // byte offset at which the next Play resumes
  std::uint8_t is3D = 0;
  // Mapped into guest memory while a hardware voice plays it: only replaced after the
  // driver has freed that voice.
  std::vector<std::uint8_t> data;
  std::uint8_t playing = 0;
  std::uint8_t loop = 0;
  double clockPosition = 0.0;  // software clock, in sample frames
  double clockLength = 0.0;    // in sample frames
  std::uint32_t pausedMode = 0;
  std::uint32_t frequency = 0;  // Hz as last set; 0 at creation
  std::uint8_t streamVoice = 0;
  // A stream voice's packet stream; created, used and deleted under the backend's mutex.
  std::unique_ptr<audio::McpxStream> stream;
};

}  // namespace zov::platform
