#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpPio.h"
#include "audio/vp/VpVoiceEngine.h"

namespace zov::audio {

// What the backend knows of a voice's samples.
struct VoiceFormat {
  std::uint16_t tag = 1;  // 0x69: Xbox IMA ADPCM; anything else PCM
  std::uint16_t channels = 1;
  std::uint16_t bitsPerSample = 16;
  std::uint8_t is3d = 0;
  const void* data = nullptr;
  std::uint32_t size = 0;
};

// Gives the backend's voices hardware voices (0-63 for 3D, 64-255 for 2D), maps buffer data
// into guest memory and SGE pages, and turns every start, stop, pause and parameter change
// into a fixed sequence of method writes on one VpPio.
class VoiceDriver {
 public:
  static constexpr unsigned kNoHardwareVoice = 256;
  static constexpr std::uint32_t kStreamFormatBit = 0x1000000;
  static constexpr std::uint32_t kStreamMiscBits = 0x800000;

  // None owned; the model supplies the HRTF tables.
  VoiceDriver(vp::VpPio& pio, vp::VpMemoryMap& map, const Ds3dModel& model);

  void SetUpMixbinHeadroom();
  bool CreateStreamVoice(std::uint32_t id, const VoiceFormat& format, const VoiceRegisterSet& registers);
  void PlayBufferVoice(std::uint32_t id, const VoiceFormat& format, bool loop, const VoiceRegisterSet& registers);
  void FreeVoice(std::uint32_t id);
  void DestroyVoice(std::uint32_t id) { FreeVoice(id); }
  void UpdateVoice(std::uint32_t id, const VoiceRegisterSet& registers);
  void SetPaused(std::uint32_t id, bool paused);
  void SetPlayOffset(std::uint32_t id, std::uint32_t sample);
  void RestartVoice(std::uint32_t id, bool paused);
  void StopVoice(std::uint32_t id);
  unsigned GetHardwareVoice(std::uint32_t id) const;
  bool IsVoiceFinished(std::uint32_t id, const vp::VpVoiceEngine& engine) const;

  // Stream voices held in pause mode 2 for a synchronized start.
  std::int32_t& SyncStartCount() { return syncStartCount_; }

  static std::uint32_t FormatWord(const VoiceFormat& format, bool loop);
  // The 16 words of a 3D voice's HRIR entry.
  void BuildHrirEntry(const VoiceRegisterSet& registers, std::uint32_t out[16]) const;

 private:
  struct Image {
    std::uint32_t bins = 0, format = 0, volume[3] = {}, pitch = 0, misc = 0, filter = 0;
  };
  struct Slot {
    unsigned voice = 0;
    bool is3d = false;
    std::uint32_t guest = 0;
    std::uint32_t format = 0;
    std::uint32_t miscBits = 0;
    std::uint32_t firstPage = 0;
    std::uint32_t pageCount = 0;
    std::uint32_t bank = 0;
    Image last;
    std::uint32_t hrir[16] = {};
    bool hrirWritten = false;
  };

  static Image BuildImage(const VoiceRegisterSet& registers, bool is3d, std::uint32_t format);
  Slot* Find(std::uint32_t id);
  unsigned TakeHardwareVoice(bool is3d);
  void WriteVoiceRegisters(Slot& slot, const VoiceRegisterSet& registers, bool full);
  void Write(std::uint32_t method, std::uint32_t value) { pio_.Write(method, value); }

  vp::VpPio& pio_;
  vp::VpMemoryMap& map_;
  const Ds3dModel& model_;
  std::int32_t syncStartCount_ = 0;
  std::map<std::uint32_t, Slot> slots_;
  std::vector<std::uint8_t> voiceUsed_;
  std::vector<std::uint8_t> pageUsed_;
};

}  // namespace zov::audio
