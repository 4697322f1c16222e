#include "audio/sdl/SdlSoundBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace zov::platform {
namespace {

std::uint16_t ReadU16(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint16_t>(v[at] | v[at + 1] << 8);
}
std::uint32_t ReadU32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint32_t>(v[at]) | static_cast<std::uint32_t>(v[at + 1]) << 8 |
         static_cast<std::uint32_t>(v[at + 2]) << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

constexpr std::uint16_t kXboxAdpcmTag = 0x69;
// 2^-23: a signed 24-bit sample of 0x800000 is full scale.
constexpr float kSampleScale = 1.1920929e-7f;

}  // namespace

SdlSoundBackend::SdlSoundBackend(const SdlBackendConfig& config) : state_(std::make_unique<SdlAudioState>()) {
  state_->surround = config.surround;
  state_->softwareClock = config.softwareClock;
  state_->channels = 2;
}

SdlSoundBackend::~SdlSoundBackend() {
  // The stream goes first, so that no callback runs while the rest is torn down.
  if (state_->stream != nullptr) {
    SDL_DestroyAudioStream(state_->stream);
    state_->stream = nullptr;
  }
  if (state_->audioSubsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundBackend::InitAudio() {
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    std::fprintf(stderr, "audio: SDL_InitSubSystem failed (%s)\n", SDL_GetError());
    return false;
  }
  state_->audioSubsystemStarted = 1;
  int count = 0;
  SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
  SDL_free(devices);
  return count >= 1;
}

bool SdlSoundBackend::SetOffline() {
  state_->offline = 1;
  state_->channels = state_->surround ? 6 : 2;
  return true;
}

void SdlSoundBackend::SetXbeImage(const std::vector<std::uint8_t>& bytes) {
  // Seam (3D model): the model reads its eight audio tables from these bytes.
  state_->xbeImage = bytes;
}

void SdlSoundBackend::SetEffectsImage(const std::vector<std::uint8_t>& bytes) {
  // Seam (3D model): the model takes the image's I3DL2 reverb block.
  state_->effectsImage = bytes;
}

void SdlSoundBackend::SetGpPath(std::unique_ptr<SdlGpPath> gp) {
  if (!state_->hardwareUp) state_->gp = std::move(gp);
}

bool SdlSoundBackend::RenderOffline(std::uint32_t blocks, std::vector<std::int32_t>& out) {
  if (!state_->offline) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(blocks) * state_->channels * kBlockFrames);
  std::lock_guard<std::mutex> lock(state_->mutex);
  return RenderBlocks(blocks, out.data() + start);
}

SdlRenderStats SdlSoundBackend::RenderStats() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->stats;
}

std::uint64_t SdlSoundBackend::StreamClock() {
  // Monotonic: a change of the wall clock must neither stretch nor skip a stream's timed stop.
  using Ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool SdlSoundBackend::StartHardwarePath() {
  std::string error;
  if (state_->xbeImage.empty() || state_->effectsImage.empty()) {
    error = "default.xbe / xbox/dsstdfx.bin not given";
  } else if (!state_->gp) {
    // Seam (3D model, GP host): the HRTF table check and the GP host's load go here.
    error = "AudioDsp: no global processor";
  } else {
    std::string loaderError;
    if (!state_->gp->Load(state_->effectsImage, state_->xbeImage, loaderError)) error = "AudioDsp: " + loaderError;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "audio: hardware path unavailable (%s): the game runs silent\n", error.c_str());
    return false;
  }
  state_->gp->SetSkipIdleEffects(true);
  // Seam (3D model, voice driver): the model's surround flag and the driver's mixbin
  // headroom writes (into the game-side queue) go here.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->gameQueue.ReplayInto(state_->handoverQueue);
  state_->handoverQueue.ReplayInto(state_->frontEnd);
  state_->hardwareUp = 1;
  return true;
}

void SdlSoundBackend::Start() {
  if (state_->hardwareUp) return;
  if (!StartHardwarePath()) return;
  if (state_->offline) return;
  state_->channels = state_->surround ? 6 : 2;
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "512");
  const SDL_AudioSpec audioFormat{SDL_AUDIO_F32LE, static_cast<int>(state_->channels), kSampleRate};
  state_->stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &audioFormat, AudioCallback, this);
  if (state_->stream == nullptr) {
    std::fprintf(stderr, "audio: no output stream (%s): the game runs silent\n", SDL_GetError());
    return;
  }
  SDL_ResumeAudioStreamDevice(state_->stream);
}

void SdlSoundBackend::AudioCallback(void* userdata, SDL_AudioStream* stream, int additional, int) {
  static_cast<SdlSoundBackend*>(userdata)->FillStream(stream, additional);
}

void SdlSoundBackend::FillStream(SDL_AudioStream* stream, int additionalBytes) {
  if (additionalBytes <= 0) return;
  SdlAudioState& s = *state_;
  const std::uint32_t channels = s.channels;
  const std::uint32_t blockValues = channels * kBlockFrames;
  const std::uint32_t blockBytes = blockValues * sizeof(float);
  const std::uint32_t blocks = (static_cast<std::uint32_t>(additionalBytes) + blockBytes - 1) / blockBytes;
  // Kept between calls and only grown, so a steady device allocates nothing here.
  s.floatBuffer.resize(static_cast<std::size_t>(blocks) * blockValues);
  s.intBuffer.resize(static_cast<std::size_t>(kMaxBlocksPerLock) * blockValues);
  std::uint32_t passes = 0;
  for (std::uint32_t done = 0; done < blocks;) {
    const std::uint32_t n = std::min(kMaxBlocksPerLock, blocks - done);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      RenderBlocks(n, s.intBuffer.data());
      ++s.stats.lockedPasses;
      s.stats.maxBlocksPerPass = std::max(s.stats.maxBlocksPerPass, n);
    }
    ++passes;
    float* out = s.floatBuffer.data() + static_cast<std::size_t>(done) * blockValues;
    for (std::uint32_t i = 0; i < n * blockValues; ++i) out[i] = static_cast<float>(s.intBuffer[i]) * kSampleScale;
    done += n;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.stats.callbacks;
    s.stats.lastCallbackPasses = passes;
    s.stats.lastCallbackBlocks = blocks;
  }
  SDL_PutAudioStreamData(stream, s.floatBuffer.data(), static_cast<int>(s.floatBuffer.size() * sizeof(float)));
}

bool SdlSoundBackend::RenderBlocks(std::uint32_t n, std::int32_t* output) {
  SdlAudioState& s = *state_;
  s.handoverQueue.ReplayInto(s.frontEnd);
  const bool running = s.hardwareUp && s.gp;
  if (s.applyEffectBlock) {
    if (running) s.gp->SetEffectParameters(s.audioEffectBlock, 0);
    s.applyEffectBlock = 0;
  }
  const std::uint32_t channels = s.channels;
  const std::uint32_t firstRow = channels == 6 ? 0 : 6;
  for (std::uint32_t b = 0; b < n; ++b) {
    s.voiceEngine.MixFrame(s.mixbins.data());
    // Without the hardware path (or once the DSP stopped) the output is silent.
    bool silent = s.dspStopped || !running;
    if (!silent && !s.gp->RunFrame(s.mixbins.data(), s.gpRows.data())) {
      s.dspStopped = 1;
      silent = true;
      std::fprintf(stderr, "audio: the DSP stopped: %s\n", s.gp->ErrorText().c_str());
    }
    for (std::uint32_t j = 0; j < kBlockFrames; ++j) {
      for (std::uint32_t k = 0; k < channels; ++k) {
        output[j * channels + k] = silent ? 0 : s.gpRows[(firstRow + k) * kBlockFrames + j];
      }
    }
    output += channels * kBlockFrames;
  }
  s.stats.blocks += n;
  return !s.dspStopped;
}

SdlVoiceRecord* SdlSoundBackend::Find(std::uint32_t voice) {
  auto found = state_->voices.find(voice);
  return found == state_->voices.end() ? nullptr : &found->second;
}

void SdlSoundBackend::Prepare() {}

// Seam (3D model): the listener setters store into the model's listener and mark its
// changes; the environment takes the reverb preset's twelve values.
void SdlSoundBackend::SetDopplerFactor(float, bool) {}
void SdlSoundBackend::SetDistanceFactor(float, bool) {}
void SdlSoundBackend::SetRolloffFactor(float, bool) {}
void SdlSoundBackend::SetEnvironment(std::uint32_t, bool) {}
void SdlSoundBackend::SetListenerPosition(float, float, float, bool) {}
void SdlSoundBackend::SetListenerVelocity(float, float, float, bool) {}
void SdlSoundBackend::SetListenerOrientation(float, float, float, float, float, float, bool) {}
// Seam (3D model, voice driver): commits the model's deferred changes and every 3D voice.
void SdlSoundBackend::CommitDeferredSettings() {}

void SdlSoundBackend::Update() {
  SdlAudioState& s = *state_;
  // Seam (stream voices): under the mutex, starvation checks on the mixer's notification
  // and each stream's commands. Seam (3D model): a new reverb generation fills the pending
  // effect block.
  if (s.softwareClock) {
    for (auto& [id, record] : s.voices) {
      if (record.playing && record.pausedMode == 0) record.clockPosition += record.frequency / 60.0;
    }
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.gameQueue.ReplayInto(s.handoverQueue);
  if (s.effectBlockPending) {
    std::memcpy(s.audioEffectBlock, s.pendingEffectBlock, sizeof s.audioEffectBlock);
    s.applyEffectBlock = 1;
    s.effectBlockPending = 0;
  }
}

std::uint32_t SdlSoundBackend::CreateVoice(std::uint32_t flags, const std::vector<std::uint8_t>& format) {
  SdlVoiceRecord record;
  record.flags = flags;
  if (format.size() >= 16) {
    record.formatTag = ReadU16(format, 0);
    record.channels = ReadU16(format, 2);
    record.sampleRate = ReadU32(format, 4);
    record.blockAlign = ReadU16(format, 12);
    record.bitsPerSample = ReadU16(format, 14);
  }
  record.is3D = (flags & kFlag3D) != 0;
  std::uint32_t id = state_->nextVoiceId++;
  if (state_->nextVoiceId == 0) state_->nextVoiceId = 1;
  state_->voices[id] = std::move(record);
  return id;
}

void SdlSoundBackend::SetBufferData(std::uint32_t voice, const std::uint8_t* data, std::uint32_t bytes) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  // Seam (3D model, voice driver): the model deactivates the voice and, with the hardware
  // up, the driver frees its hardware voice under the mutex.
  r->resumeOffset = 0;
  if (data != nullptr && bytes != 0) {
    r->data.assign(data, data + bytes);
  } else {
    r->data.clear();
  }
  r->playing = 0;
  const std::uint32_t channels = r->channels == 0 ? 1 : r->channels;
  if (r->formatTag == kXboxAdpcmTag) {
    r->clockLength = static_cast<double>(bytes / (channels * 36) * 64);
  } else {
    const std::uint32_t bytesPerSample = r->bitsPerSample / 8 == 0 ? 1 : r->bitsPerSample / 8;
    r->clockLength = static_cast<double>(bytes) / (static_cast<double>(channels) * bytesPerSample);
  }
}

void SdlSoundBackend::Play(std::uint32_t voice, bool loop) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  if (state_->softwareClock) {
    const bool finished = !(r->loop || r->clockLength > r->clockPosition);
    if (r->playing && !finished) return;
  }
  // Seam (voice driver): without the software clock, a hardware voice that still plays is
  // left alone.
  r->playing = 1;
  r->pausedMode = 0;
  r->loop = loop;
  r->clockPosition = 0.0;
  // Seam (3D model, voice driver): the model activates the voice; with the hardware up the
  // driver starts it under the mutex and resumes it at the stored offset.
  r->resumeOffset = 0;
}

void SdlSoundBackend::Stop(std::uint32_t voice) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  r->playing = 0;
  // Seam (3D model, voice driver): the model deactivates the voice; with the hardware up the
  // play position becomes the resume offset and the driver frees the hardware voice.
}

std::uint32_t SdlSoundBackend::CreateStreamVoice(std::uint32_t flags, std::uint32_t,
                                                 const std::vector<std::uint8_t>& format) {
  const std::uint32_t id = CreateVoice(flags, format);
  SdlVoiceRecord* r = Find(id);
  if (r == nullptr) return id;
  r->streamVoice = 1;
  if (r->is3D) std::fprintf(stderr, "NOT PORTED reached: a 3D stream (its voice allocated at Process, 0x0024CE8A)\n");
  // Seam (stream voices, voice driver): with the hardware up, the driver programs a stream
  // voice and the record gets its stream, clocked by StreamClock.
  return id;
}

void SdlSoundBackend::SubmitStreamPacket(std::uint32_t, const void*, std::uint32_t, std::uint32_t*) {
  // Seam (stream voices): the voice's stream takes the packet under the mutex.
}

void SdlSoundBackend::Pause(std::uint32_t voice, std::uint32_t mode) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  // Seam (stream voices): a stream voice's stream pauses under the mutex.
  if (r->streamVoice) return;
  if (!r->playing) return;
  r->pausedMode = mode;
  // Seam (voice driver): with the hardware up the driver pauses the hardware voice.
}

bool SdlSoundBackend::IsPlaying(std::uint32_t voice) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return false;
  if (state_->softwareClock) return r->playing && (r->loop || r->clockLength > r->clockPosition);
  // Seam (voice driver): with the hardware up, whether the hardware voice has finished.
  return false;
}

void SdlSoundBackend::DestroyVoice(std::uint32_t voice) {
  // Seam (stream voices, voice driver): under the mutex the voice's stream is deleted and
  // the driver destroys its hardware voice. Seam (3D model): the model forgets the voice.
  state_->voices.erase(voice);
}

void SdlSoundBackend::SetVolume(std::uint32_t, std::int32_t) {
  // Seam (3D model, voice driver): the model recalculates the voice's attenuations; the
  // voice is committed to the driver.
}

void SdlSoundBackend::SetFrequency(std::uint32_t voice, std::uint32_t hz) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  r->frequency = hz;
  // Seam (3D model, voice driver): the model's pitch, then the voice is committed.
}

// Seam (3D model, voice driver): each setter stores into the model with the deferred flag;
// an immediate one commits the voice.
void SdlSoundBackend::SetMixBins(std::uint32_t, const sound::MixBinVolume*, std::uint32_t) {}
void SdlSoundBackend::SetMinDistance(std::uint32_t, float, bool) {}
void SdlSoundBackend::SetMaxDistance(std::uint32_t, float, bool) {}
void SdlSoundBackend::SetPosition(std::uint32_t, float, float, float, bool) {}
void SdlSoundBackend::SetVelocity(std::uint32_t, float, float, float, bool) {}
void SdlSoundBackend::SetRolloffCurve(std::uint32_t, const float*, std::uint32_t, bool) {}
void SdlSoundBackend::SetI3DL2Source(std::uint32_t, const sound::I3DL2Source&, bool) {}

std::unique_ptr<sound::SoundStream> SdlSoundBackend::CreateStream(const std::vector<std::uint8_t>& format,
                                                                  PacketDone) {
  if (format.size() < 16) return nullptr;
  const std::uint16_t tag = ReadU16(format, 0);
  if ((tag != 1 && tag != kXboxAdpcmTag) || ReadU16(format, 2) == 0 || ReadU32(format, 4) == 0) return nullptr;
  const std::uint32_t id = CreateStreamVoice(0, 2, format);
  if (id == 0) return nullptr;
  // Seam (stream voices): a voice with a stream becomes a movie stream whose packet-done
  // calls carry SDL's performance counter. Until streams exist no voice has one.
  DestroyVoice(id);
  return nullptr;
}

// Seam (stream voices): the held streams start in one batch; the streams are serviced.
void SdlSoundBackend::CommitStreamStarts() {}
void SdlSoundBackend::ProcessStreams() {}

}  // namespace zov::platform
