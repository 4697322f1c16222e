#pragma once
#include <cstdint>

#include "audio/sound/SoundStream.h"

namespace zov::audio {
class McpxStream;
}

namespace zov::platform {

class SdlSoundBackend;
struct SdlAudioState;

// A movie's sound stream on a stream voice of the voice processor. It looks its stream up
// in the voice table on every call, so a voice destroyed behind its back only makes the
// calls fail.
class VpMovieStream : public sound::SoundStream {
 public:
  VpMovieStream(SdlSoundBackend& backend, SdlAudioState& state, std::uint32_t voice)
      : backend_(backend), state_(state), voice_(voice) {}
  ~VpMovieStream() override;
  VpMovieStream(const VpMovieStream&) = delete;
  VpMovieStream& operator=(const VpMovieStream&) = delete;

  std::uint32_t Process(const void* data, std::uint32_t bytes, std::uint32_t* completed, std::uint32_t* status,
                        std::uint32_t context) override;
  std::uint32_t Pause(std::uint32_t mode) override;
  std::uint32_t Discontinuity() override;
  std::uint32_t Flush() override;
  std::uint32_t GetStatus() override;
  void SetVolume(std::int32_t hundredthsDb) override;

  std::uint32_t Voice() const { return voice_; }

 private:
  audio::McpxStream* Find();

  SdlSoundBackend& backend_;
  SdlAudioState& state_;
  std::uint32_t voice_;
};

}  // namespace zov::platform
