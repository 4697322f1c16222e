#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "audio/vp/VpPio.h"

namespace zov::audio::vp {

inline constexpr unsigned kVoiceCount = 256;
inline constexpr unsigned kMixbinCount = 32;
inline constexpr unsigned kFrameSamples = 32;
inline constexpr unsigned kHrirEntryCount = 512;
inline constexpr unsigned kHrirEntryWords = 16;
inline constexpr unsigned kSgePageCount = 0x8000;
inline constexpr unsigned kSslSegmentCount = 8192;

// The registers of one hardware voice. Fields the mixer does not read keep the value last
// written so that a read-back of the register file matches what software programmed.
struct VpVoiceRecord {
  std::uint32_t bins = 0;      // mixbins of slots 0-5, 5 bits each at bits 0, 5, 10, 16, 21, 26
  std::uint32_t format = 0;    // slot 6/7 mixbins, stream (24), loop (25), stereo (27), container (30-31)
  std::uint32_t reserved_308[4] = {};
  std::uint32_t misc = 0;      // bits 16-17: filter mode
  std::uint32_t hrir_entry = 0xFFFF;  // 0xFFFF: no 3D filter
  std::uint32_t reserved_350 = 0;
  std::uint32_t reserved_36c[2] = {};
  std::uint32_t volume[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  std::uint32_t reserved_374 = 0;
  std::uint32_t filter_coefficients = 0;
  std::uint32_t pitch = 0;     // bits 16-31: signed, 1/4096 octave
  std::uint32_t buffer_base = 0;
  std::uint32_t loop_start = 0;
  std::uint32_t current_offset = 0;
  std::uint32_t end_offset = 0;
  std::uint32_t ssl_a = 0;     // bits 0-7 segment count, bits 8-23 first segment
  std::uint32_t ssl_b = 0;
  std::uint8_t active = 0;
  std::uint8_t paused = 1;
  std::uint32_t list = 0;
  std::uint8_t current_offset_flag = 0;
  std::uint32_t on_count = 0;

  // The 12-bit attenuation (1/64 dB steps) of mix slot 0-7.
  std::uint32_t SlotAttenuation(unsigned slot) const;
  // The mixbin that mix slot 0-7 feeds.
  std::uint32_t SlotMixbin(unsigned slot) const;
};

// The voice processor's register file: applies method writes to 256 voice records, the
// HRIR filter table, the scatter-gather page table and the stream segment lists.
class VpFrontEnd : public VpPio {
 public:
  VpFrontEnd();

  void Write(std::uint32_t method, std::uint32_t value) override;

  const VpVoiceRecord& Voice(unsigned voice) const { return voices_[voice & 0xFF]; }
  // The 16 words of HRIR entry `entry` (masked to the table).
  const std::uint32_t* HrirEntry(unsigned entry) const { return &hrir_[(entry & 0x1FF) * kHrirEntryWords]; }
  std::uint32_t SgePage(unsigned page) const { return sge_[page & 0x7FFF]; }
  std::uint32_t SslOffsetWord(unsigned segment) const { return ssl_[(segment & 0x1FFF) * 2]; }
  std::uint32_t SslLengthWord(unsigned segment) const { return ssl_[(segment & 0x1FFF) * 2 + 1]; }
  unsigned SubmixHeadroom(unsigned mixbin) const { return submix_headroom_[mixbin & 31]; }
  unsigned HrtfHeadroom() const { return hrtf_headroom_; }
  std::uint32_t Word2C0() const { return word_2c0_; }

  std::uint64_t WriteCount() const { return write_count_; }
  std::uint64_t UnhandledWriteCount() const { return unhandled_count_; }

 private:
  // Returns false when the offset is not a voice register.
  bool WriteVoiceRegister(std::uint32_t method, std::uint32_t value);

  std::vector<VpVoiceRecord> voices_;
  std::vector<std::uint32_t> hrir_;
  std::vector<std::uint32_t> sge_;
  std::vector<std::uint32_t> ssl_;  // offset word, length word per segment
  std::array<std::uint8_t, kMixbinCount> submix_headroom_{};
  std::uint8_t hrtf_headroom_ = 0;
  std::uint32_t word_2c0_ = 0;
  std::uint16_t current_voice_ = 0;
  std::uint16_t current_hrir_ = 0;
  std::uint32_t current_sge_ = 0;
  std::uint32_t antecedent_ = 0;
  std::uint32_t ssl_base_ = 0;
  std::uint64_t write_count_ = 0;
  std::uint64_t unhandled_count_ = 0;
};

}  // namespace zov::audio::vp
