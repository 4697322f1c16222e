#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/dsp/GpHost.h"
#include "audio/sdl/SdlGpPath.h"

namespace zov::platform {

// The backend's global processor: the GP host running the game's effects image under the
// executive from default.xbe.
class SdlGpHostPath : public SdlGpPath {
 public:
  bool Load(const std::vector<std::uint8_t>& effectsImage, const std::vector<std::uint8_t>& xbeImage,
            std::string& error) override;
  void SetSkipIdleEffects(bool skip) override;
  void SetEffectParameters(const std::uint32_t* block, std::uint32_t effect) override;
  bool RunFrame(const std::int32_t* mixbins, std::int32_t* output) override;
  std::string ErrorText() const override;

  audio::dsp::GpHost& Host() { return host_; }

 private:
  audio::dsp::GpHost host_;
};

}  // namespace zov::platform
