/*
 * Turns the game's sound calls into voice processor work and delivers the mixed result to an SDL
 * stream or an offline buffer. Setters change the model on the game thread, CommitVoice passes the
 * resulting registers to the driver, and the driver's writes gather in the game queue. Update
 * replays that queue into the handover queue under the mutex, and RenderBlocks replays the latter
 * into the front end before it mixes blocks and runs them through the GP. Start needs the XBE and
 * effects images to be set beforehand; until it succeeds, rendering yields silence.
 */
#include "audio/sdl/SdlSoundBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "audio/sdl/VpMovieStream.h"

namespace zov::platform {
namespace {

// Little-endian; the caller must make sure that at + 1 lies inside the vector. Bytes 69 00 give
// 0x0069.
std::uint16_t ReadU16(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint16_t>(v[at] | v[at + 1] << 8);
}
std::uint32_t ReadU32(const std::vector<std::uint8_t>& v, std::size_t at) {
  // The bytes are widened to unsigned before shifting: as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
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
  // A starting value; SetOffline or Start raises it to 6 when surround is configured.
  state_->channels = 2;
}

SdlSoundBackend::~SdlSoundBackend() {
  // The stream goes first, so that no callback runs while the rest is torn down.
  if (state_->stream != nullptr) {
    SDL_DestroyAudioStream(state_->stream);
    state_->stream = nullptr;
  }
  {
    // Nothing renders any more: a stopping stream need not wait for its release.
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto& [id, record] : state_->voices) {
      if (record.stream) {
        record.stream->SetClock(nullptr);
        record.stream.reset();
      }
    }
  }
  // Pairs with the successful SDL_InitSubSystem in InitAudio. SDL counts subsystem users, so
  // quitting without that init would take away someone else's reference.
  if (state_->audioSubsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundBackend::InitAudio() {
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    std::fprintf(stderr, "audio: SDL_InitSubSystem failed (%s)\n", SDL_GetError());
    return false;
  }
  // Set before the devices are counted, so the destructor releases the subsystem even when this
  // method returns false for want of a device.
  state_->audioSubsystemStarted = 1;
  int count = 0;
  SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
  // Just the count is needed. The array belongs to the caller, and SDL_free accepts the null of a
  // failed query.
  SDL_free(devices);
  return count >= 1;
}

bool SdlSoundBackend::SetOffline() {
  state_->offline = 1;
  // Chosen here because Start returns before its own channel choice when the backend is offline.
  state_->channels = state_->surround ? 6 : 2;
  return true;
}

void SdlSoundBackend::SetXbeImage(const std::vector<std::uint8_t>& bytes) {
  // The tables are parsed at once into the state the model points at; the raw bytes are kept for
  // the GP's Load in StartHardwarePath.
  audio::Ds3dModel::LoadXbeTables(state_->tables, bytes);
  state_->xbeImage = bytes;
}

void SdlSoundBackend::SetEffectsImage(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t block[audio::kReverbStateBytes];
  // The model takes the I3DL2 block only if one could be read, but the image is stored either way
  // for the GP to load.
  if (audio::ReadI3DL2EffectBlock(bytes, block)) state_->model.SetEffectsI3DL2Block(block);
  state_->effectsImage = bytes;
}

void SdlSoundBackend::SetGpPath(std::unique_ptr<SdlGpPath> gp) {
  // Refused once the hardware is up: RenderBlocks may be using the current path on the audio
  // thread, and a replacement would not have been through Load.
  if (!state_->hardwareUp) state_->gp = std::move(gp);
}

// Appends blocks * channels * kBlockFrames interleaved samples to `out`, so 4 stereo blocks add 8
// * kBlockFrames values. Returns false without touching `out` when not offline, and false with
// silence appended once the DSP has stopped.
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
  // Ticks are 100 ns long, so one millisecond is 10000 of them. The epoch of steady_clock is
  // arbitrary; use the differences between two readings.
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Checks the prerequisites in order and reports the first that fails. On failure hardwareUp stays
// 0, so a later Start may try again, for example after the images have been set.
bool SdlSoundBackend::StartHardwarePath() {
  SdlAudioState& s = *state_;
  std::string error;
  if (s.xbeImage.empty() || s.effectsImage.empty()) {
    // The grid is compared in bytes at two per entry, which turns away tables that were not loaded
    // or have the wrong size.
    error = "default.xbe / xbox/dsstdfx.bin not given";
  } else if (s.tables.hrtfGrid.size() * 2 != audio::XbeAudioTables::kHrtfGridBytes) {
    error = "default.xbe: no HRTF tables";
  } else if (!s.gp) {
    error = "AudioDsp: no global processor";
  } else {
    std::string loaderError;
    if (!s.gp->Load(s.effectsImage, s.xbeImage, loaderError)) error = "AudioDsp: " + loaderError;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "audio: hardware path unavailable (%s): the game runs silent\n", error.c_str());
    return false;
  }
  s.gp->SetSkipIdleEffects(true);
  if (s.surround) s.model.SetSurround(true);
  s.driver.SetUpMixbinHeadroom();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The game queue goes through the handover queue rather than straight to the front end, so
  // writes already handed over keep their place ahead of newer ones. The headroom setup above thus
  // arrives before the first block is rendered.
  s.gameQueue.ReplayInto(s.handoverQueue);
  s.handoverQueue.ReplayInto(s.frontEnd);
  // Set last, under the mutex, because RenderBlocks takes this flag as proof that the GP is
  // loaded.
  s.hardwareUp = 1;
  return true;
}

void SdlSoundBackend::Start() {
  if (state_->hardwareUp) return;
  if (!StartHardwarePath()) return;
  if (state_->offline) return;
  // Must be settled before the stream opens: FillStream reads the count without the lock and sizes
  // its buffers by it.
  state_->channels = state_->surround ? 6 : 2;
  // SDL reads this hint when it opens the device, so it has to come before the open call. It asks
  // for device buffers of 512 sample frames.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "512");
  const SDL_AudioSpec audioFormat{SDL_AUDIO_F32LE, static_cast<int>(state_->channels), kSampleRate};
  state_->stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &audioFormat, AudioCallback, this);
  if (state_->stream == nullptr) {
    // Nothing would pull the hardware along: its streams (a movie's sound) would never
    // complete. Offline, the game loop drives it by the ticks.
    std::fprintf(stderr, "audio: no output stream (%s): the sound layer runs offline (silent)\n", SDL_GetError());
    state_->offline = 1;
    return;
  }
  // SDL opens such a stream paused; the callback starts pulling blocks from here on.
  SDL_ResumeAudioStreamDevice(state_->stream);
}

void SdlSoundBackend::AudioCallback(void* userdata, SDL_AudioStream* stream, int additional, int) {
  // The userdata is the `this` given when the stream was opened, so the backend must stay at the
  // same address while the stream exists.
  static_cast<SdlSoundBackend*>(userdata)->FillStream(stream, additional);
}

void SdlSoundBackend::FillStream(SDL_AudioStream* stream, int additionalBytes) {
  if (additionalBytes <= 0) return;
  SdlAudioState& s = *state_;
  const std::uint32_t channels = s.channels;
  const std::uint32_t blockValues = channels * kBlockFrames;
  const std::uint32_t blockBytes = blockValues * sizeof(float);
  // Rounds up to whole blocks, as the GP cannot render part of one. With 32-frame stereo blocks of
  // 256 bytes, a request for 1000 bytes becomes (1000 + 255) / 256 = 4 blocks, or 1024 bytes; SDL
  // keeps the surplus queued.
  const std::uint32_t blocks = (static_cast<std::uint32_t>(additionalBytes) + blockBytes - 1) / blockBytes;
  // Kept between calls and only grown, so a steady device allocates nothing here.
  s.floatBuffer.resize(static_cast<std::size_t>(blocks) * blockValues);
  // Holds a single pass and is reused by the next, whereas the float buffer collects the whole
  // request.
  s.intBuffer.resize(static_cast<std::size_t>(kMaxBlocksPerLock) * blockValues);
  std::uint32_t passes = 0;
  for (std::uint32_t done = 0; done < blocks;) {
    const std::uint32_t n = std::min(kMaxBlocksPerLock, blocks - done);
    {
      // Taken anew for each pass of at most kMaxBlocksPerLock blocks, so a large request does not
      // shut the game thread out for its whole length.
      std::lock_guard<std::mutex> lock(s.mutex);
      RenderBlocks(n, s.intBuffer.data());
      ++s.stats.lockedPasses;
      s.stats.maxBlocksPerPass = std::max(s.stats.maxBlocksPerPass, n);
    }
    ++passes;
    float* out = s.floatBuffer.data() + static_cast<std::size_t>(done) * blockValues;
    // Done outside the lock, since the game thread does not use these buffers. A sample of
    // 0x400000 becomes 0.5.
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

// The caller must hold the mutex. All n blocks are written in every case, with zeros where there
// is no sound; the return value tells whether the DSP is still running.
bool SdlSoundBackend::RenderBlocks(std::uint32_t n, std::int32_t* output) {
  SdlAudioState& s = *state_;
  // Replayed before mixing, so that what Update handed over takes effect from the first block of
  // this pass.
  s.handoverQueue.ReplayInto(s.frontEnd);
  const bool running = s.hardwareUp && s.gp;
  if (s.applyEffectBlock) {
    // Applied between frames, before this pass first runs the GP. Update fills the block under the
    // same mutex, so it cannot change while it is read here.
    if (running) s.gp->SetEffectParameters(s.audioEffectBlock, 0);
    s.applyEffectBlock = 0;
  }
  const std::uint32_t channels = s.channels;
  // Rows 0 to 5 hold the six-channel output and rows 6 and 7 the stereo pair, so the right stereo
  // channel (k = 1) comes from row 7.
  const std::uint32_t firstRow = channels == 6 ? 0 : 6;
  for (std::uint32_t b = 0; b < n; ++b) {
    // Mixed even when the output will be silent: streams depend on rendering to complete.
    s.voiceEngine.MixFrame(s.mixbins.data());
    // Without the hardware path (or once the DSP stopped) the output is silent.
    bool silent = s.dspStopped || !running;
    if (!silent && !s.gp->RunFrame(s.mixbins.data(), s.gpRows.data())) {
      // Nothing here clears this flag again, so RunFrame is not called after a failure and the
      // message is printed once.
      s.dspStopped = 1;
      silent = true;
      std::fprintf(stderr, "audio: the DSP stopped: %s\n", s.gp->ErrorText().c_str());
    }
    for (std::uint32_t j = 0; j < kBlockFrames; ++j) {
      for (std::uint32_t k = 0; k < channels; ++k) {
        // Turns the GP's layout of one row per channel into interleaved frames.
        output[j * channels + k] = silent ? 0 : s.gpRows[(firstRow + k) * kBlockFrames + j];
      }
    }
    output += channels * kBlockFrames;
  }
  s.stats.blocks += n;
  return !s.dspStopped;
}

// Null for an unknown voice. Pointers to unordered_map elements survive the insertion of others,
// so the result holds until DestroyVoice erases the voice.
SdlVoiceRecord* SdlSoundBackend::Find(std::uint32_t voice) {
  auto found = state_->voices.find(voice);
  return found == state_->voices.end() ? nullptr : &found->second;
}

void SdlSoundBackend::CommitVoice(std::uint32_t voice) {
  // No lock: the driver only appends to the game-side queue.
  SdlAudioState& s = *state_;
  // Doing nothing before the hardware is up loses no setting: the model keeps it, and Play fetches
  // the registers afresh.
  if (!s.hardwareUp || Find(voice) == nullptr) return;
  if (const audio::VoiceRegisterSet* registers = s.model.GetVoiceRegisters(voice)) {
    s.driver.UpdateVoice(voice, *registers);
  }
}

// The caller must hold the mutex. Starvation is checked only after a notification, while commands
// are processed on each call.
void SdlSoundBackend::ServiceStreams() {
  SdlAudioState& s = *state_;
  const bool notified = s.voiceEngine.NotificationFlag();
  // Cleared before the streams are served, so that a notification raised meanwhile remains for the
  // next call.
  s.voiceEngine.ClearNotificationFlag();
  if (notified) {
    for (auto& [id, record] : s.voices) {
      if (record.stream) record.stream->CheckStarvation();
    }
  }
  for (auto& [id, record] : s.voices) {
    if (record.stream) record.stream->ProcessCommands();
  }
}

void SdlSoundBackend::Prepare() {}

void SdlSoundBackend::SetDopplerFactor(float factor, bool deferred) {
  // The field changes at once even for a deferred call; only the mark carries the deferral.
  // Listener setters commit no voice themselves: 3D voices get new registers from
  // CommitDeferredSettings or their own next commit.
  state_->model.Listener().dopplerFactor = factor;
  state_->model.MarkListenerChanged(0x80, deferred);
}

void SdlSoundBackend::SetDistanceFactor(float factor, bool deferred) {
  state_->model.Listener().distanceFactor = factor;
  // This mask contains the 0x80 that SetDopplerFactor marks, plus two further bits.
  state_->model.MarkListenerChanged(0xE0, deferred);
}

void SdlSoundBackend::SetRolloffFactor(float factor, bool deferred) {
  state_->model.Listener().rolloffFactor = factor;
  state_->model.MarkListenerChanged(0x04, deferred);
}

void SdlSoundBackend::SetEnvironment(std::uint32_t preset, bool deferred) {
  state_->model.SetI3DL2Listener(audio::GetReverbPreset(preset), deferred);
}

void SdlSoundBackend::SetListenerPosition(float x, float y, float z, bool deferred) {
  state_->model.SetListenerPosition(x, y, z, deferred);
}

void SdlSoundBackend::SetListenerVelocity(float x, float y, float z, bool deferred) {
  state_->model.SetListenerVelocity(x, y, z, deferred);
}

void SdlSoundBackend::SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                             float topZ, bool deferred) {
  state_->model.SetListenerOrientation(frontX, frontY, frontZ, topX, topY, topZ, deferred);
}

void SdlSoundBackend::CommitDeferredSettings() {
  // Must come first, because CommitVoice reads the registers that the model derives from the
  // settings now in force.
  state_->model.CommitDeferred();
  for (const auto& [id, record] : state_->voices) {
    if (record.is3D) CommitVoice(id);
  }
}

void SdlSoundBackend::Update() {
  SdlAudioState& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Serviced before the replay below, so what the streams write into the game queue goes out in
    // this same Update.
    ServiceStreams();
  }
  // A changed generation triggers one copy of the current parameters; several changes between two
  // updates therefore send just the latest.
  if (s.model.ReverbGeneration() != s.lastReverbGeneration) {
    s.lastReverbGeneration = s.model.ReverbGeneration();
    std::memcpy(s.pendingEffectBlock, s.model.ReverbParameters(), sizeof s.pendingEffectBlock);
    s.effectBlockPending = 1;
  }
  if (s.softwareClock) {
    for (auto& [id, record] : s.voices) {
      // Assumes 60 updates a second: at 44100 Hz a playing voice advances 735 samples per call.
      // Paused voices stand still.
      if (record.playing && record.pausedMode == 0) record.clockPosition += record.frequency / 60.0;
    }
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // The voice writes and the effect block are handed over under one lock, so the renderer sees
  // both or neither. A block it has not yet applied is replaced by the newer one.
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
  // Fields sit at their WAVEFORMATEX offsets, the last ending at byte 15. A shorter format leaves
  // the record's defaults in place.
  if (format.size() >= 16) {
    record.formatTag = ReadU16(format, 0);
    record.channels = ReadU16(format, 2);
    record.sampleRate = ReadU32(format, 4);
    record.blockAlign = ReadU16(format, 12);
    record.bitsPerSample = ReadU16(format, 14);
  }
  record.is3D = (flags & kFlag3D) != 0;
  const std::uint32_t id = state_->model.CreateVoice(flags, record.channels, record.sampleRate);
  state_->voices[id] = std::move(record);
  return id;
}

void SdlSoundBackend::SetBufferData(std::uint32_t voice, const std::uint8_t* data, std::uint32_t bytes) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  s.model.DeactivateVoice(voice);
  if (s.hardwareUp) {
    // The old data stays mapped until the driver lets go of it.
    std::lock_guard<std::mutex> lock(s.mutex);
    // Has to precede the change of r->data below, since PlayBufferVoice gave the driver a pointer
    // into that vector.
    s.driver.FreeVoice(voice);
  }
  r->resumeOffset = 0;
  if (data != nullptr && bytes != 0) {
    r->data.assign(data, data + bytes);
  } else {
    r->data.clear();
  }
  r->playing = 0;
  // Zero channels, and below a sample size under one byte, count as 1 so that the divisions stay
  // defined.
  const std::uint32_t channels = r->channels == 0 ? 1 : r->channels;
  if (r->formatTag == kXboxAdpcmTag) {
    // A block takes 36 bytes per channel and holds 64 samples. For stereo, 7200 bytes / 72 = 100
    // blocks = 6400 samples; integer division drops a partial block.
    r->clockLength = static_cast<double>(bytes / (channels * 36) * 64);
  } else {
    const std::uint32_t bytesPerSample = r->bitsPerSample / 8 == 0 ? 1 : r->bitsPerSample / 8;
    // The length is in samples per channel: 4000 bytes of 16-bit stereo give 4000 / (2 * 2) =
    // 1000.
    r->clockLength = static_cast<double>(bytes) / (static_cast<double>(channels) * bytesPerSample);
  }
}

// Calling this on a voice that is still sounding changes nothing, not even its loop flag.
// Otherwise it restarts the record, activates the voice in the model and, with hardware and data
// present, starts it in the driver.
void SdlSoundBackend::Play(std::uint32_t voice, bool loop) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  bool finished = true;
  if (s.softwareClock) {
    // Under the software clock a looping voice does not finish by itself; others finish when the
    // position reaches the length.
    finished = !(r->loop || r->clockLength > r->clockPosition);
    if (r->playing && !finished) return;
  } else if (s.hardwareUp) {
    std::lock_guard<std::mutex> lock(s.mutex);
    finished = s.driver.IsVoiceFinished(voice, s.voiceEngine);
    if (s.driver.GetHardwareVoice(voice) != audio::VoiceDriver::kNoHardwareVoice && !finished) return;
  }
  r->playing = 1;
  r->pausedMode = 0;
  r->loop = loop;
  r->clockPosition = 0.0;
  if (finished) s.model.DeactivateVoice(voice);
  // Taken and cleared in one step, so the offset saved by Stop serves one restart only, even if
  // the method returns early below.
  const std::uint32_t resume = std::exchange(r->resumeOffset, 0u);
  s.model.ActivateVoice(voice);
  const audio::VoiceRegisterSet* registers = s.model.GetVoiceRegisters(voice);
  // The record is already marked as playing, so the software clock works without hardware or data.
  if (registers == nullptr || r->data.empty() || !s.hardwareUp) return;
  const audio::VoiceFormat format{r->formatTag, r->channels, r->bitsPerSample, r->is3D, r->data.data(),
                                  static_cast<std::uint32_t>(r->data.size())};
  std::lock_guard<std::mutex> lock(s.mutex);
  s.driver.PlayBufferVoice(voice, format, loop, *registers);
  if (resume != 0 && r->blockAlign != 0) {
    const std::uint32_t blocks = resume / r->blockAlign;
    // Converts the byte offset to samples, the reverse of Stop. ADPCM with 72-byte blocks: 720 /
    // 72 = 10 blocks, or sample 640. PCM with 4-byte blocks: 4000 / 4 = sample 1000.
    s.driver.SetPlayOffset(voice, r->formatTag == kXboxAdpcmTag ? blocks * 64 : blocks);
  }
}

void SdlSoundBackend::Stop(std::uint32_t voice) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  r->playing = 0;
  // Read before DeactivateVoice changes it; the answer decides whether a resume offset is
  // recorded.
  const bool active = s.model.IsVoiceActive(voice);
  s.model.DeactivateVoice(voice);
  if (!s.hardwareUp) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (active && (r->flags & audio::kVoiceFlagsNoPitch) == 0) {
    std::uint32_t offset = 0;
    const unsigned h = s.driver.GetHardwareVoice(voice);
    // A voice that has finished, or has no hardware voice, keeps offset 0 and so starts from the
    // beginning next time.
    if (h != audio::VoiceDriver::kNoHardwareVoice && !s.driver.IsVoiceFinished(voice, s.voiceEngine)) {
      const std::uint32_t p = s.voiceEngine.GetVoicePosition(h);
      // Both forms use the low 24 bits of the position and yield bytes. For ADPCM, sample 640 >> 6
      // is block 10, times 72 bytes = 720; for PCM, sample 1000 times 4 bytes = 4000.
      offset = r->formatTag == kXboxAdpcmTag ? ((p >> 6) & 0x3FFFF) * r->blockAlign : (p & 0xFFFFFF) * r->blockAlign;
    }
    r->resumeOffset = offset;
  }
  // Comes after the position is read, because the lookup above needs the hardware voice still
  // assigned.
  s.driver.FreeVoice(voice);
}

// Returns the voice id even if no stream could be attached, so a caller has to check the record's
// stream, as CreateStream does.
std::uint32_t SdlSoundBackend::CreateStreamVoice(std::uint32_t flags, std::uint32_t packets,
                                                 const std::vector<std::uint8_t>& format) {
  SdlAudioState& s = *state_;
  const std::uint32_t id = CreateVoice(flags, format);
  SdlVoiceRecord* r = Find(id);
  if (r == nullptr) return id;
  r->streamVoice = 1;
  if (r->is3D) std::fprintf(stderr, "NOT PORTED reached: a 3D stream (its voice allocated at Process, 0x0024CE8A)\n");
  const audio::VoiceRegisterSet* registers = s.model.GetVoiceRegisters(id);
  if (registers == nullptr || !s.hardwareUp ||
      !s.driver.CreateStreamVoice(id, {r->formatTag, r->channels, r->bitsPerSample, r->is3D, nullptr, 0}, *registers)) {
    return id;
  }
  const std::uint16_t block = format.size() >= 14 ? ReadU16(format, 12) : 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  r->stream = std::make_unique<audio::McpxStream>(s.gameQueue, s.driver, s.memoryMap, s.notifications, id, packets,
                                                  r->formatTag, r->channels, r->bitsPerSample, block);
  r->stream->SetClock(&StreamClock);
  // A stream waiting for its stop to finish (a release timed in real time) lets the audio
  // thread render meanwhile, and sleeps rather than spins: the wait may last half a second.
  std::mutex* mutex = &s.mutex;
  // Must be called with the mutex held, and returns with it held again, because the lock_guard
  // further up the call chain will unlock it.
  r->stream->SetYield([mutex] {
    mutex->unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mutex->lock();
  });
  return id;
}

void SdlSoundBackend::SubmitStreamPacket(std::uint32_t voice, const void* data, std::uint32_t bytes,
                                         std::uint32_t* status) {
  SdlVoiceRecord* r = Find(voice);
  // Without a stream the packet is ignored and `status` is left unwritten.
  if (r == nullptr || !r->stream) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  r->stream->Process(data, bytes, nullptr, status, 0);
}

void SdlSoundBackend::Pause(std::uint32_t voice, std::uint32_t mode) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  if (r->streamVoice && r->stream) {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A stream receives just the low byte of the mode and keeps its own pause state; the record's
    // pausedMode is not touched.
    r->stream->Pause(mode & 0xFF);
    return;
  }
  // A buffer voice cannot be paused ahead of time: the call is ignored unless it is playing, and
  // Play resets the mode.
  if (!r->streamVoice && !r->playing) return;
  r->pausedMode = mode;
  if (!s.hardwareUp) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.driver.SetPaused(voice, mode != 0);
}

bool SdlSoundBackend::IsPlaying(std::uint32_t voice) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return false;
  // The software clock alone decides when enabled. Otherwise the hardware voice does, and the
  // record's playing flag is not consulted.
  if (s.softwareClock) return r->playing && (r->loop || r->clockLength > r->clockPosition);
  if (!s.hardwareUp || s.driver.GetHardwareVoice(voice) == audio::VoiceDriver::kNoHardwareVoice) return false;
  std::lock_guard<std::mutex> lock(s.mutex);
  return !s.driver.IsVoiceFinished(voice, s.voiceEngine);
}

void SdlSoundBackend::DestroyVoice(std::uint32_t voice) {
  SdlAudioState& s = *state_;
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The stream goes first, while the driver still has its voice; the record with the sample data
    // is erased only after the driver has dropped the voice. Record pointers from Find are invalid
    // afterwards.
    r->stream.reset();
    if (s.hardwareUp) s.driver.DestroyVoice(voice);
  }
  s.voices.erase(voice);
  s.model.DestroyVoice(voice);
}

void SdlSoundBackend::SetVolume(std::uint32_t voice, std::int32_t hundredthsDb) {
  if (Find(voice) == nullptr) return;
  state_->model.SetVolume(voice, hundredthsDb);
  CommitVoice(voice);
}

void SdlSoundBackend::SetFrequency(std::uint32_t voice, std::uint32_t hz) {
  SdlVoiceRecord* r = Find(voice);
  if (r == nullptr) return;
  // Kept in the record for the software clock in Update; the model gets its own value.
  r->frequency = hz;
  state_->model.SetFrequency(voice, hz);
  CommitVoice(voice);
}

void SdlSoundBackend::SetMixBins(std::uint32_t voice, const sound::MixBinVolume* pairs, std::uint32_t count) {
  if (Find(voice) == nullptr) return;
  // A null `pairs` counts as an empty list whatever `count` says.
  const std::vector<sound::MixBinVolume> copy(pairs, pairs + (pairs != nullptr ? count : 0));
  state_->model.SetMixBins(voice, copy.data(), static_cast<std::uint32_t>(copy.size()));
  CommitVoice(voice);
}

void SdlSoundBackend::SetMinDistance(std::uint32_t voice, float distance, bool deferred) {
  if (Find(voice) == nullptr) return;
  state_->model.SetMinDistance(voice, distance, deferred);
  // A deferred change waits in the model for CommitDeferredSettings, which commits 3D voices only.
  // The distance, position, velocity, curve and I3DL2 setters share this rule.
  if (!deferred) CommitVoice(voice);
}

void SdlSoundBackend::SetMaxDistance(std::uint32_t voice, float distance, bool deferred) {
  if (Find(voice) == nullptr) return;
  state_->model.SetMaxDistance(voice, distance, deferred);
  if (!deferred) CommitVoice(voice);
}

void SdlSoundBackend::SetPosition(std::uint32_t voice, float x, float y, float z, bool deferred) {
  if (Find(voice) == nullptr) return;
  state_->model.SetPosition(voice, x, y, z, deferred);
  if (!deferred) CommitVoice(voice);
}

void SdlSoundBackend::SetVelocity(std::uint32_t voice, float x, float y, float z, bool deferred) {
  if (Find(voice) == nullptr) return;
  state_->model.SetVelocity(voice, x, y, z, deferred);
  if (!deferred) CommitVoice(voice);
}

void SdlSoundBackend::SetRolloffCurve(std::uint32_t voice, const float* points, std::uint32_t count, bool deferred) {
  if (Find(voice) == nullptr) return;
  // Null points are passed on with a count of 0.
  state_->model.SetRolloffCurve(voice, points, points != nullptr ? count : 0, deferred);
  if (!deferred) CommitVoice(voice);
}

void SdlSoundBackend::SetI3DL2Source(std::uint32_t voice, const sound::I3DL2Source& source, bool deferred) {
  if (Find(voice) == nullptr) return;
  state_->model.SetI3DL2Source(voice, source, deferred);
  if (!deferred) CommitVoice(voice);
}

std::unique_ptr<sound::SoundStream> SdlSoundBackend::CreateStream(const std::vector<std::uint8_t>& format,
                                                                  PacketDone packetDone) {
  if (format.size() < 16) return nullptr;
  const std::uint16_t tag = ReadU16(format, 0);
  // Accepts PCM (tag 1) or Xbox ADPCM with a nonzero channel count and sample rate.
  if ((tag != 1 && tag != kXboxAdpcmTag) || ReadU16(format, 2) == 0 || ReadU32(format, 4) == 0) return nullptr;
  const std::uint32_t id = CreateStreamVoice(0, 2, format);
  if (id == 0) return nullptr;
  SdlVoiceRecord* r = Find(id);
  if (r == nullptr || !r->stream) {
    // Without a stream, for instance while the hardware is down, the voice is useless here, so it
    // is removed again.
    DestroyVoice(id);
    return nullptr;
  }
  if (packetDone) {
    r->stream->SetPacketDone([done = std::move(packetDone)](std::uint32_t context, std::uint32_t status) {
      // Adds the performance counter at the moment of the callback, so the receiver knows when the
      // packet was reported done.
      done(context, status, SDL_GetPerformanceCounter());
    });
  }
  // Works on this backend's own state, so it must not outlive the backend.
  return std::make_unique<VpMovieStream>(*this, *state_, id);
}

void SdlSoundBackend::CommitStreamStarts() {
  SdlAudioState& s = *state_;
  if (!s.hardwareUp) return;
  std::vector<audio::McpxStream*> streams;
  for (auto& [id, record] : s.voices) {
    // Collected without the lock, as the voice table belongs to the game thread. The raw pointers
    // serve just this call, during which no voice is destroyed.
    if (record.stream) streams.push_back(record.stream.get());
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  audio::McpxStream::CommitStarts(s.driver.SyncStartCount(), std::move(streams));
}

void SdlSoundBackend::ProcessStreams() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Does not replay the game queue; what the streams write there waits for Update.
  ServiceStreams();
}

}  // namespace zov::platform
