#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::platform {

// The global processor (GP) as the SDL backend drives it: loads the executive and the
// effects image, takes reverb parameters and turns each frame of 32 mixbins into the
// output rows. This is the seam where the GP host plugs into the backend; tests stand in
// for it with synthetic frames.
class SdlGpPath {
 public:
  static constexpr unsigned kOutputRows = 9;  // 0-5 six-channel, 6-7 stereo, 8 mono
  static constexpr unsigned kEffectBlockWords = 66;

  virtual ~SdlGpPath() = default;
  // False with the loader's reason.
  virtual bool Load(const std::vector<std::uint8_t>& effectsImage, const std::vector<std::uint8_t>& xbeImage,
                    std::string& error) = 0;
  virtual void SetSkipIdleEffects(bool skip) = 0;
  virtual void SetEffectParameters(const std::uint32_t* block, std::uint32_t effect) = 0;
  // `mixbins`: 32 mixbins x 32 signed 24-bit samples, mixbin-major; `output`: 9 rows x 32
  // samples. False once the DSP has stopped; ErrorText says why.
  virtual bool RunFrame(const std::int32_t* mixbins, std::int32_t* output) = 0;
  virtual std::string ErrorText() const = 0;
};

}  // namespace zov::platform
