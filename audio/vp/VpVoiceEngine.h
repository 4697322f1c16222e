#pragma once
#include <cstdint>
#include <vector>

#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemory.h"

namespace zov::audio::vp {

// Decodes one 64-sample channel of an Xbox IMA ADPCM block. `words` points at the channel's
// header word; with n channels the block interleaves headers and data words by channel, so
// the channel's k-th data word is words[n * (k + 1)] and `channel_stride` is n. Output
// sample i goes to destination[i * channel_stride].
void DecodeAdpcmBlock(const std::uint32_t* words, std::int16_t* destination, unsigned channel_stride);

// The voice processor's signal path: every frame of 32 output samples it runs all 256
// voices of the register file (fetch, resample by pitch, 3D filter, one-pole filter, eight
// gains) into 32 mixbins of signed 24-bit samples.
class VpVoiceEngine {
 public:
  // Neither is owned; both must outlive the engine.
  VpVoiceEngine(const VpFrontEnd& front_end, VpMemory& memory);
  ~VpVoiceEngine();
  VpVoiceEngine(const VpVoiceEngine&) = delete;
  VpVoiceEngine& operator=(const VpVoiceEngine&) = delete;

  // Mixes one frame into `output`: 32 mixbins x 32 samples, mixbin-major (mixbin b's
  // samples are output[32b] to output[32b + 31]). Allocates nothing.
  void MixFrame(std::int32_t* output);

  // True once a buffer voice has run past its end, until its next voice-on.
  bool IsVoiceFinished(unsigned voice) const;
  // The integer part of the voice's play position.
  std::uint32_t GetVoicePosition(unsigned voice) const;

  // 256 groups of 4 bytes: byte 0 of a voice's group becomes 1 when it has used up its
  // SSL A, byte 1 for SSL B. May be null.
  void SetNotifications(std::uint8_t* notifications) { notifications_ = notifications; }
  // Set whenever a notification byte is stored; the owner clears it after handling them.
  bool NotificationFlag() const { return notification_flag_ != 0; }
  void ClearNotificationFlag() { notification_flag_ = 0; }

  // The Q15 gain of an attenuation of 0-4095 steps of 1/64 dB.
  std::int32_t Gain(unsigned attenuation) const { return gain_[attenuation & 0xFFF]; }

 private:
  struct VoiceState;
  struct VoiceSetup;
  struct SourceRun;
  using Accumulators = std::int64_t[kMixbinCount][kFrameSamples];

  void MixVoice(unsigned voice, Accumulators& acc);
  // Buffer-mode samples come through a run of consecutive samples decoded in one go; the
  // values are those that fetching each sample on its own gives.
  int FetchBufferSample(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, SourceRun& run,
                        std::uint64_t f, unsigned c);
  void FillRun(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, SourceRun& run, std::uint64_t f);
  int ReadBufferSample(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, std::uint32_t f, unsigned c);
  const std::int16_t* BufferAdpcmBlock(VoiceState& t, const VpVoiceRecord& r, unsigned channels, std::uint32_t block);
  int FetchStreamSample(VoiceState& t, const VpVoiceRecord& r, std::uint32_t g, std::uint64_t f, unsigned c);
  bool LocateStreamSegment(unsigned voice, VoiceState& t, const VpVoiceRecord& r, std::uint32_t& segment);

  // Reads through the scatter-gather pages: a byte offset's page gives its guest page.
  bool ReadSge(std::uint32_t offset, std::uint8_t* destination, std::uint32_t length);
  // Reads 1 or 2 sample bytes through the voice's small window of recently read bytes.
  void ReadSampleBytes(VoiceState& t, bool sge, std::uint32_t address, std::uint8_t* out, std::uint32_t length);
  void DecodeCache(std::int16_t* destination, const std::uint8_t* block, unsigned channels);

  const VpFrontEnd& front_end_;
  VpMemory& memory_;
  std::vector<VoiceState> states_;
  std::vector<std::int32_t> gain_;
  std::uint8_t* notifications_ = nullptr;
  std::uint8_t notification_flag_ = 0;
};

}  // namespace zov::audio::vp
