#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/dsp/EpPcm.h"
#include "audio/dsp/McpxGp.h"

namespace zov::audio::dsp {

// One effect of the effects image: [1] code size in bytes, [2] state start (a byte offset in
// the image and in scratch memory), [3] state size in bytes; the rest is kept as stored.
struct EffectRecord {
  std::uint32_t words[8] = {};
  std::uint32_t CodeSize() const { return words[1]; }
  std::uint32_t StateStart() const { return words[2]; }
  std::uint32_t StateSize() const { return words[3]; }
};

inline constexpr std::uint32_t kGpExecutiveAddress = 0x263BE0;
inline constexpr std::uint32_t kGpExecutiveBytes = 1484;
inline constexpr std::uint32_t kEffectsHeaderOffset = 2048;  // header words 512-517
inline constexpr std::uint32_t kEffectsCodeOffset = 2072;

// The images the global processor runs (the effects image and the GP executive from
// default.xbe), the GP itself and the EP PCM mixes of its output.
class GpHost {
 public:
  // Rows RunFrame writes: 0-5 the six output channels, 6-7 the stereo mix, 8 the mono mix.
  static constexpr unsigned kOutputRows = 9;

  // Reads and checks both files; on failure `error` says why and nothing is held.
  bool LoadImages(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& xbe, std::string& error);
  // LoadImages, the EP PCM modules, then the GP's boot.
  bool Load(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& xbe, std::string& error);
  // One frame: 32 mixbin pointers (null: silent) in, 9 rows of 32 samples out.
  bool RunFrame(const std::int32_t* const* mixbins, std::int32_t* rows);

  McpxGp& Gp() { return gp_; }
  const McpxGp& Gp() const { return gp_; }
  const std::vector<std::uint8_t>& Image() const { return image_; }
  const std::vector<std::uint8_t>& Executive() const { return executive_; }
  // Header words 512-517.
  std::uint32_t HeaderWord(unsigned word) const { return word >= 512 && word <= 517 ? header_[word - 512] : 0; }
  const std::vector<EffectRecord>& Effects() const { return effects_; }
  const EpPcmState& Ep() const { return ep_; }

 private:
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> executive_;
  std::uint32_t header_[6] = {};
  std::vector<EffectRecord> effects_;
  EpPcmState ep_;
  McpxGp gp_;
};

// Turns one effect's stored code back into DSP words in place, from its 8-byte entry (also
// used on the block of entries itself, with no entry). The routine of the game's images is
// not known here, so the bytes stay as stored: a real image fails the check that follows.
void DescrambleEffectCode(std::uint8_t* bytes, std::uint64_t length, const std::uint8_t* entry);

}  // namespace zov::audio::dsp
