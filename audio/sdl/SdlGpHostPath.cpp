/*
 * Adapts the GP host to the SdlGpPath interface by forwarding each call to the host or its GP.
 */
#include "audio/sdl/SdlGpHostPath.h"

namespace zov::platform {

bool SdlGpHostPath::Load(const std::vector<std::uint8_t>& effectsImage, const std::vector<std::uint8_t>& xbeImage,
                         std::string& error) {
  return host_.Load(effectsImage, xbeImage, error);
}

void SdlGpHostPath::SetSkipIdleEffects(bool skip) { host_.Gp().SetSkipIdleEffects(skip); }

void SdlGpHostPath::SetEffectParameters(const std::uint32_t* block, std::uint32_t effect) {
  host_.Gp().SetEffectParameters(block, effect);
}

bool SdlGpHostPath::RunFrame(const std::int32_t* mixbins, std::int32_t* output) {
  const std::int32_t* rows[32];
  // The flat input is mixbin-major, so mixbin b begins at sample 32 * b: mixbin 2 at 64, mixbin 31
  // at 992.
  for (unsigned b = 0; b < 32; ++b) rows[b] = mixbins + 32 * b;
  return host_.RunFrame(rows, output);
}

std::string SdlGpHostPath::ErrorText() const { return host_.Gp().Error(); }

}  // namespace zov::platform
