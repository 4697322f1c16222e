#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/I3DL2Source.h"
#include "audio/MixBinVolume.h"
#include "audio/sound/SoundStream.h"

namespace zov::sound {

// The voice parameter blocks are the hardware model's own.
using audio::I3DL2Source;
using audio::MixBinVolume;

// The platform audio interface, shaped like the game's DirectSound: a listener, voices named
// by 32-bit ids (buffer voices that play a whole sample, stream voices fed packet by packet)
// with their 3D and mixing parameters, and packet streams. Levels are hundredths of a
// decibel (0 full, -10000 silent). A format vector is the little-endian WAVE format record:
// tag (u16 at 0; 1 PCM, 0x69 Xbox ADPCM), channels (u16 at 2), samples per second (u32 at 4),
// average bytes per second (u32 at 8), block align (u16 at 12), bits per sample (u16 at 14).
class SoundBackend {
 public:
  // Voice creation flags.
  static constexpr std::uint32_t kFlag3D = 0x10;
  static constexpr std::uint32_t kFlagsPlain = 0x2000 | 0x80000 | 0x100000;  // no pitch, headroom, resume
  static constexpr std::uint32_t kFlagMuteAtMaxDistance = 0x20000;

  // Called with (context, status, host performance counter) when a packet completes.
  using PacketDone = std::function<void(std::uint32_t, std::uint32_t, std::uint64_t)>;

  virtual ~SoundBackend() = default;
  virtual void Start() = 0;
  virtual void Prepare() = 0;
  virtual void SetDopplerFactor(float factor, bool deferred) = 0;
  virtual void SetDistanceFactor(float factor, bool deferred) = 0;
  virtual void SetRolloffFactor(float factor, bool deferred) = 0;
  virtual void SetEnvironment(std::uint32_t preset, bool deferred) = 0;
  virtual void SetListenerPosition(float x, float y, float z, bool deferred) = 0;
  virtual void SetListenerVelocity(float x, float y, float z, bool deferred) = 0;
  virtual void SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                      float topZ, bool deferred) = 0;
  virtual void CommitDeferredSettings() = 0;
  virtual void Update() = 0;
  virtual std::uint32_t CreateVoice(std::uint32_t flags, const std::vector<std::uint8_t>& format) = 0;
  virtual void SetBufferData(std::uint32_t voice, const std::uint8_t* data, std::uint32_t bytes) = 0;
  virtual void Play(std::uint32_t voice, bool loop) = 0;
  virtual void Stop(std::uint32_t voice) = 0;
  virtual std::uint32_t CreateStreamVoice(std::uint32_t flags, std::uint32_t packets,
                                          const std::vector<std::uint8_t>& format) = 0;
  virtual void SubmitStreamPacket(std::uint32_t voice, const void* data, std::uint32_t bytes,
                                  std::uint32_t* status) = 0;
  virtual void Pause(std::uint32_t voice, std::uint32_t mode) = 0;
  virtual bool IsPlaying(std::uint32_t voice) = 0;
  virtual void DestroyVoice(std::uint32_t voice) = 0;
  virtual void SetVolume(std::uint32_t voice, std::int32_t hundredthsDb) = 0;
  virtual void SetFrequency(std::uint32_t voice, std::uint32_t hz) = 0;  // 0: the format's rate
  virtual void SetMixBins(std::uint32_t voice, const MixBinVolume* pairs, std::uint32_t count) = 0;
  virtual void SetMinDistance(std::uint32_t voice, float distance, bool deferred) = 0;
  virtual void SetMaxDistance(std::uint32_t voice, float distance, bool deferred) = 0;
  virtual void SetPosition(std::uint32_t voice, float x, float y, float z, bool deferred) = 0;
  virtual void SetVelocity(std::uint32_t voice, float x, float y, float z, bool deferred) = 0;
  virtual void SetRolloffCurve(std::uint32_t voice, const float* points, std::uint32_t count, bool deferred) = 0;
  virtual void SetI3DL2Source(std::uint32_t voice, const I3DL2Source& source, bool deferred) = 0;
  virtual std::unique_ptr<SoundStream> CreateStream(const std::vector<std::uint8_t>& format,
                                                    PacketDone packetDone) = 0;
  virtual void CommitStreamStarts() = 0;
  virtual void ProcessStreams() = 0;
};

}  // namespace zov::sound
