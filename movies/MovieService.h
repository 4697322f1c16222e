#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movies/MovieInterfaces.h"
#include "movies/xmv/XmvPlatform.h"

namespace zov::sound {
class SoundBackend;
}

namespace zov::platform {

class GameSource;

// The counter movies keep time by and its ticks per second. Without `now`, SDL's performance
// counter; a run that times its frames by a clock of its own hands that clock here, so that
// its movies advance with its frames.
struct MovieClock {
  std::function<std::uint64_t()> now;
  std::uint64_t frequency = 0;
};

// The host's movie service: movie files from the game copy, the codec section out of
// default.xbe, the movie clock with a 59.94 Hz field count, and movie sound through the
// sound backend (none: silent movies).
class MovieService : public game::app::MovieService, public xmv::XmvPlatform {
 public:
  MovieService(const GameSource* source, sound::SoundBackend* backend, const std::vector<std::uint8_t>& xbe,
               MovieClock clock = {});

  render::xd3d::XD3DDevice* GetDevice(ni::NiRenderer* renderer) override;
  std::unique_ptr<game::app::MovieFile> OpenFile(const std::string& path) override;
  xmv::XmvPlatform* GetPlatform() override { return this; }
  const std::vector<std::uint8_t>* GetCodecImage() override;

  std::uint64_t GetTime() override;
  std::uint64_t GetTimeFrequency() override { return frequency_; }
  std::uint32_t GetRefreshRate() override { return 60; }
  std::uint32_t GetVideoField(std::uint32_t* parity, std::uint32_t* fieldCount) override;
  std::unique_ptr<xmv::XmvAudioStream> CreateAudioStream(const xmv::XmvAudioStreamDesc& desc) override;
  std::int32_t StartAudioStreams() override;
  void PumpAudio() override;
  void Sleep(std::uint32_t milliseconds) override;

  // 59.94 Hz fields in `elapsed` counter ticks: elapsed x 60000 / (frequency x 1001), rounded
  // down. Whole seconds and the rest are counted apart so that the product cannot overflow.
  static std::uint64_t FieldsIn(std::uint64_t elapsed, std::uint64_t frequency);

 private:
  const GameSource* source_;
  sound::SoundBackend* backend_;
  std::vector<std::uint8_t> codecSection_;
  std::function<std::uint64_t()> now_;
  bool handedClock_ = false;
  std::uint64_t frequency_;
  std::uint64_t startCounter_;
};

}  // namespace zov::platform
