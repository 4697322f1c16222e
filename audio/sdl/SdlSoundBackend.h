#pragma once
#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sdl/SdlAudioState.h"
#include "audio/sdl/SdlGpPath.h"
#include "audio/sound/SoundBackend.h"

namespace zov::platform {

struct SdlBackendConfig {
  std::uint8_t surround = 0;       // nonzero: 6 output channels
  std::uint8_t softwareClock = 0;  // nonzero: IsPlaying answers from the software play clock
};

// The sound backend over the emulated Xbox audio hardware, played through SDL3 as 48 kHz
// float samples that SDL's audio thread pulls through a callback, or rendered on the game
// thread while offline.
class SdlSoundBackend : public sound::SoundBackend {
 public:
  static constexpr std::uint32_t kBlockFrames = 32;
  static constexpr std::uint32_t kMaxBlocksPerLock = 4;
  static constexpr int kSampleRate = 48000;

  explicit SdlSoundBackend(const SdlBackendConfig& config);
  ~SdlSoundBackend() override;
  SdlSoundBackend(const SdlSoundBackend&) = delete;
  SdlSoundBackend& operator=(const SdlSoundBackend&) = delete;

  // Starts SDL's audio subsystem; true when it has at least one playback device.
  bool InitAudio();
  // No device: the hardware runs only when RenderOffline drives it. Start goes offline by
  // itself when the device cannot be opened.
  bool SetOffline();
  bool IsOffline() const { return state_->offline != 0; }
  void SetXbeImage(const std::vector<std::uint8_t>& bytes);
  void SetEffectsImage(const std::vector<std::uint8_t>& bytes);
  // Replaces the global processor the hardware path runs (by default the GP host over the
  // effects image); only before Start.
  void SetGpPath(std::unique_ptr<SdlGpPath> gp);
  // Offline only: appends blocks x channels x 32 samples (signed 24-bit) to `out`.
  bool RenderOffline(std::uint32_t blocks, std::vector<std::int32_t>& out);

  // Fills an SDL stream with at least `additionalBytes` of output, as the device callback
  // does: whole blocks, at most four rendered per hold of the mutex.
  void FillStream(SDL_AudioStream* stream, int additionalBytes);

  std::uint32_t OutputChannels() const { return state_->channels; }
  bool HardwareUp() const { return state_->hardwareUp != 0; }
  bool HasOutputStream() const { return state_->stream != nullptr; }
  SdlRenderStats RenderStats() const;
  // The stream voices' clock: a monotonic count of 100-ns units.
  static std::uint64_t StreamClock();

  void Start() override;
  void Prepare() override;
  void SetDopplerFactor(float factor, bool deferred) override;
  void SetDistanceFactor(float factor, bool deferred) override;
  void SetRolloffFactor(float factor, bool deferred) override;
  void SetEnvironment(std::uint32_t preset, bool deferred) override;
  void SetListenerPosition(float x, float y, float z, bool deferred) override;
  void SetListenerVelocity(float x, float y, float z, bool deferred) override;
  void SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                              bool deferred) override;
  void CommitDeferredSettings() override;
  void Update() override;
  std::uint32_t CreateVoice(std::uint32_t flags, const std::vector<std::uint8_t>& format) override;
  void SetBufferData(std::uint32_t voice, const std::uint8_t* data, std::uint32_t bytes) override;
  void Play(std::uint32_t voice, bool loop) override;
  void Stop(std::uint32_t voice) override;
  std::uint32_t CreateStreamVoice(std::uint32_t flags, std::uint32_t packets,
                                  const std::vector<std::uint8_t>& format) override;
  void SubmitStreamPacket(std::uint32_t voice, const void* data, std::uint32_t bytes, std::uint32_t* status) override;
  void Pause(std::uint32_t voice, std::uint32_t mode) override;
  bool IsPlaying(std::uint32_t voice) override;
  void DestroyVoice(std::uint32_t voice) override;
  void SetVolume(std::uint32_t voice, std::int32_t hundredthsDb) override;
  void SetFrequency(std::uint32_t voice, std::uint32_t hz) override;
  void SetMixBins(std::uint32_t voice, const sound::MixBinVolume* pairs, std::uint32_t count) override;
  void SetMinDistance(std::uint32_t voice, float distance, bool deferred) override;
  void SetMaxDistance(std::uint32_t voice, float distance, bool deferred) override;
  void SetPosition(std::uint32_t voice, float x, float y, float z, bool deferred) override;
  void SetVelocity(std::uint32_t voice, float x, float y, float z, bool deferred) override;
  void SetRolloffCurve(std::uint32_t voice, const float* points, std::uint32_t count, bool deferred) override;
  void SetI3DL2Source(std::uint32_t voice, const sound::I3DL2Source& source, bool deferred) override;
  std::unique_ptr<sound::SoundStream> CreateStream(const std::vector<std::uint8_t>& format,
                                                   PacketDone packetDone) override;
  void CommitStreamStarts() override;
  void ProcessStreams() override;

 private:
  static void SDLCALL AudioCallback(void* userdata, SDL_AudioStream* stream, int additional, int total);
  bool StartHardwarePath();
  // Renders n blocks of channels x 32 interleaved samples; the mutex must be held. False
  // once the DSP has stopped.
  bool RenderBlocks(std::uint32_t n, std::int32_t* output);
  SdlVoiceRecord* Find(std::uint32_t voice);
  // Hands the model's register set of a voice to the driver (game-side queue only).
  void CommitVoice(std::uint32_t voice);
  // The mixer's notifications and each stream's pending commands; the mutex must be held.
  void ServiceStreams();

  std::unique_ptr<SdlAudioState> state_;
};

}  // namespace zov::platform
