// The backend on the emulated hardware end to end: voices through the voice driver and the
// voice processor, the GP host running a synthetic effects image, and SDL's disk driver
// capturing what played.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/sdl/SdlGpHostPath.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/WavBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::platform {
namespace {

using fixtures::EffectsImageBuilder;
using fixtures::XbeBuilder;

constexpr float kPi = 3.14159265358979f;

// HRTF records where the ear nearer the source hears the louder one: every grid entry names
// the pair {far, near} at records 0 and 1, each a single tap.
std::vector<std::uint8_t> DirectionalXbe() {
  XbeBuilder xbe;
  xbe.PlaceSoundParts();
  xbe.Place(audio::XbeAudioTables::kHrtfGridAddress, std::vector<std::uint8_t>(audio::XbeAudioTables::kHrtfGridBytes, 0));
  std::vector<std::uint8_t> records(audio::XbeAudioTables::kHrtfRecordsBytes, 0);
  records[0] = 0x10;
  records[32] = 0x7F;
  xbe.Place(audio::XbeAudioTables::kHrtfRecordsAddress, records);
  return xbe.Build();
}

// Mixbins 0-5 to the channels, then the 3D voices' bins to the front channels.
std::vector<std::uint8_t> SpatialImage() {
  EffectsImageBuilder image;
  image.AddEffect(fixtures::MixbinsToChannelsEffect(136));
  image.AddEffect(fixtures::SpatialBinsEffect());
  return image.Build();
}

std::vector<std::uint8_t> MonoPcm16Format() {
  std::vector<std::uint8_t> f(16, 0);
  const std::uint32_t rate = 48000, average = 96000;
  f[0] = 1;
  f[2] = 1;
  std::memcpy(&f[4], &rate, 4);
  std::memcpy(&f[8], &average, 4);
  f[12] = 2;
  f[14] = 16;
  return f;
}

std::vector<std::int16_t> Tone(float hz, float amplitude, std::size_t frames) {
  std::vector<std::int16_t> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0f * kPi * hz * i / 48000.0f)));
  }
  return samples;
}

std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What a channel of a capture holds from the first sounding frame on.
struct Measure {
  std::size_t frames = 0;  // analysed
  float peakLeft = 0, peakRight = 0;
  int crossingsLeft = 0;
};

// Interleaved stereo floats; skips the silence before the sound starts and one block after
// it (the first frames may start mid-block), then looks at up to 0.1 s.
Measure Analyse(const std::vector<float>& samples) {
  Measure m;
  const std::size_t frames = samples.size() / 2;
  std::size_t start = 0;
  while (start < frames && samples[2 * start] == 0.0f && samples[2 * start + 1] == 0.0f) ++start;
  start += 32;
  if (start >= frames) return m;
  m.frames = std::min<std::size_t>(frames - start, 4800);
  for (std::size_t i = start; i < start + m.frames; ++i) {
    m.peakLeft = std::max(m.peakLeft, std::fabs(samples[2 * i]));
    m.peakRight = std::max(m.peakRight, std::fabs(samples[2 * i + 1]));
    if (i > start && (samples[2 * (i - 1)] < 0.0f) != (samples[2 * i] < 0.0f)) ++m.crossingsLeft;
  }
  return m;
}

// Runs `body` with SDL's disk driver writing the device's output to a file, and returns
// what it captured (none when no device stream opened).
std::vector<float> CaptureOnDisk(const std::function<void()>& body) {
  fixtures::TempDir dir;
  const std::string file = (dir / "capture.raw").string();
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "disk");
  SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, file.c_str());
  body();
  SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
  SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
  if (!std::filesystem::exists(file)) return {};
  const std::vector<unsigned char> bytes = fixtures::ReadFileBytes(file);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Lets the device play `blocks` more blocks; the disk device thread may run slower than
// real time, so this counts what it rendered rather than waiting a fixed time.
void Play(SdlSoundBackend& backend, std::uint64_t blocks) {
  const std::uint64_t start = backend.RenderStats().blocks;
  ASSERT_TRUE(WaitFor([&] { return backend.RenderStats().blocks >= start + blocks; }));
}

TEST(SdlHardwarePathTest, XboxSoundToneIsCapturedAtItsLevelAndFrequency) {
  constexpr float kAmplitude = 16000;
  // The 2D voice's 6 dB of headroom, the mixbins' 6 dB and the stereo mix's half weight of
  // the front channels.
  const float expected = kAmplitude / 32768.0f * std::pow(10.0f, -12.0f / 20.0f) * 0.5f;
  // The game pans by adding the voice's own attenuation once more to the far side: at volume
  // 0.2 (-8 dB) the right channel of a voice panned hard left lies 8 dB below the left.
  struct Case {
    float pan, volume;
    float leftScale, rightScale;
  };
  const float minus8dB = std::pow(10.0f, -0.4f);
  for (const Case& c : {Case{0.0f, 1.0f, 1.0f, 1.0f}, Case{-1.0f, 0.2f, minus8dB, minus8dB * minus8dB}}) {
    Measure m;
    const std::vector<float> samples = CaptureOnDisk([&] {
      SdlSoundBackend backend(SdlBackendConfig{0, 1});
      ASSERT_TRUE(backend.InitAudio()) << SDL_GetError();
      backend.SetXbeImage(XbeBuilder().PlaceSoundParts().Build());
      backend.SetEffectsImage(SpatialImage());
      sound::XboxSound sound(&backend, [&](const std::string&, std::vector<std::uint8_t>& out) {
        out = fixtures::WavBuilder::Pcm16(1, 48000, Tone(1000, kAmplitude, 48000));
        return true;
      });
      ASSERT_TRUE(backend.HasOutputStream());
      const auto sample = sound.LoadSound("tone.wav", false);
      const auto voice = sound.PlaySound(sample, true);
      ASSERT_NE(voice, 0u);
      sound.SetPan(voice, c.pan);
      sound.SetVolume(voice, c.volume);
      sound.Update(nullptr, nullptr);
      Play(backend, 450);  // 0.3 s
    });
    m = Analyse(samples);
    ASSERT_GE(m.frames, 2400u) << c.pan;
    EXPECT_NEAR(m.peakLeft, expected * c.leftScale, expected * 0.02f) << c.pan;
    EXPECT_NEAR(m.peakRight, expected * c.rightScale, expected * 0.02f) << c.pan;
    // 1 kHz: two zero crossings per millisecond.
    EXPECT_NEAR(m.crossingsLeft, 2.0 * m.frames / 48.0, 3.0) << c.pan;
  }
}

TEST(SdlHardwarePathTest, A3DVoiceBehindAndLeftIsLouderOnTheLeft) {
  Measure m;
  const std::vector<float> samples = CaptureOnDisk([&] {
    SdlSoundBackend backend(SdlBackendConfig{0, 1});
    ASSERT_TRUE(backend.InitAudio()) << SDL_GetError();
    backend.SetXbeImage(DirectionalXbe());
    backend.SetEffectsImage(SpatialImage());
    backend.Start();
    ASSERT_TRUE(backend.HasOutputStream());
    const std::uint32_t voice = backend.CreateVoice(0x60110, MonoPcm16Format());
    const std::vector<std::uint8_t> data = Bytes(Tone(500, 12000, 48000));
    backend.SetBufferData(voice, data.data(), static_cast<std::uint32_t>(data.size()));
    // The listener faces +z with +y up, so -x is to its left and -z behind it.
    backend.SetPosition(voice, -2.0f, 0.0f, -2.0f, false);
    backend.Play(voice, true);
    backend.Update();
    Play(backend, 450);
  });
  m = Analyse(samples);
  ASSERT_GE(m.frames, 2400u);
  EXPECT_GT(m.peakLeft, 0.0f);
  EXPECT_GT(m.peakLeft, 4.0f * m.peakRight);
}

TEST(SdlHardwarePathTest, WithoutAUsableImageTheGameRunsSilentOnTheSoftwareClock) {
  EffectsImageBuilder standard;
  standard.AddEffect(fixtures::MixbinsToChannelsEffect(136));
  std::vector<std::uint8_t> scrambled = standard.Build();
  for (std::size_t i = 2072; i < standard.StateAreaStart(); ++i) scrambled[i] ^= 0xA5;
  struct Case {
    std::vector<std::uint8_t> image;
    std::string reason;
  };
  const Case cases[] = {
      {{}, "default.xbe / xbox/dsstdfx.bin not given"},
      {scrambled, "AudioDsp: dsstdfx.bin: descrambling failed (wrong image?)"},
  };
  for (const Case& c : cases) {
    std::string messages;
    bool playing = false;
    const std::vector<float> samples = CaptureOnDisk([&] {
      SdlSoundBackend backend(SdlBackendConfig{0, 1});
      ASSERT_TRUE(backend.InitAudio()) << SDL_GetError();
      backend.SetXbeImage(XbeBuilder().PlaceSoundParts().Build());
      if (!c.image.empty()) backend.SetEffectsImage(c.image);
      testing::internal::CaptureStderr();
      sound::XboxSound sound(&backend, [&](const std::string&, std::vector<std::uint8_t>& out) {
        out = fixtures::WavBuilder::Pcm16(1, 48000, Tone(1000, 16000, 4800));  // 0.1 s
        return true;
      });
      const auto voice = sound.PlaySound(sound.LoadSound("tone.wav", false), false);
      for (int i = 0; i < 5; ++i) sound.Update(nullptr, nullptr);
      playing = sound.IsPlaying(voice);
      for (int i = 0; i < 5; ++i) sound.Update(nullptr, nullptr);
      messages = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(backend.HardwareUp());
      EXPECT_FALSE(backend.HasOutputStream());
      EXPECT_FALSE(sound.IsPlaying(voice));  // 10 ticks of 1/60 s outlast 0.1 s
    });
    EXPECT_EQ(messages, "audio: hardware path unavailable (" + c.reason + "): the game runs silent\n");
    EXPECT_TRUE(playing) << c.reason;
    for (float v : samples) ASSERT_EQ(v, 0.0f) << c.reason;
  }
}

// An offline backend on the hardware path over the synthetic images.
std::unique_ptr<SdlSoundBackend> Offline(std::uint8_t softwareClock, std::unique_ptr<SdlGpPath> gp = nullptr) {
  auto backend = std::make_unique<SdlSoundBackend>(SdlBackendConfig{0, softwareClock});
  backend->SetOffline();
  backend->SetXbeImage(XbeBuilder().PlaceSoundParts().Build());
  backend->SetEffectsImage(SpatialImage());
  if (gp) backend->SetGpPath(std::move(gp));
  backend->Start();
  return backend;
}

// The left channel of `blocks` blocks.
std::vector<std::int32_t> RenderLeft(SdlSoundBackend& backend, std::uint32_t blocks) {
  std::vector<std::int32_t> out;
  EXPECT_TRUE(backend.RenderOffline(blocks, out));
  std::vector<std::int32_t> left;
  for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  return left;
}

TEST(SdlHardwarePathTest, StopThenPlayResumesAtTheFrameThatWasPlaying) {
  std::vector<std::int16_t> ramp(8000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(4 * i);
  const std::vector<std::uint8_t> data = Bytes(ramp);
  const auto start = [&](SdlSoundBackend& backend) {
    const std::uint32_t voice = backend.CreateVoice(0x100, MonoPcm16Format());
    backend.SetBufferData(voice, data.data(), static_cast<std::uint32_t>(data.size()));
    backend.Play(voice, false);
    backend.Update();
    return voice;
  };
  auto reference = Offline(0);
  ASSERT_TRUE(reference->HardwareUp());
  start(*reference);
  const std::vector<std::int32_t> played = RenderLeft(*reference, 64);
  ASSERT_GT(played[40 * 32], played[10 * 32]);

  // Stopped after 32 blocks (frame 1024); a new buffer in between starts from its beginning.
  for (const bool newData : {false, true}) {
    auto backend = Offline(0);
    const std::uint32_t voice = start(*backend);
    RenderLeft(*backend, 32);
    backend->Stop(voice);
    if (newData) backend->SetBufferData(voice, data.data(), static_cast<std::uint32_t>(data.size()));
    backend->Play(voice, false);
    backend->Update();
    const std::vector<std::int32_t> resumed = RenderLeft(*backend, 32);
    const std::size_t from = newData ? 0 : 1024;
    // A block of the output pipeline's latency may still hold the frames before the stop.
    for (std::size_t i = 64; i < resumed.size(); ++i) ASSERT_EQ(resumed[i], played[from + i]) << newData << " " << i;
  }
}

TEST(SdlHardwarePathTest, WithoutTheSoftwareClockTheMixerTellsWhetherAVoicePlays) {
  auto backend = Offline(0);
  const std::uint32_t voice = backend->CreateVoice(0x100, MonoPcm16Format());
  const std::vector<std::uint8_t> data = Bytes(Tone(1000, 8000, 100));
  backend->SetBufferData(voice, data.data(), static_cast<std::uint32_t>(data.size()));
  EXPECT_FALSE(backend->IsPlaying(voice));
  backend->Play(voice, false);
  backend->Update();
  EXPECT_TRUE(backend->IsPlaying(voice));
  RenderLeft(*backend, 2);
  EXPECT_TRUE(backend->IsPlaying(voice));
  RenderLeft(*backend, 2);  // 128 frames: past its 100
  EXPECT_FALSE(backend->IsPlaying(voice));
  backend->Play(voice, true);
  backend->Update();
  RenderLeft(*backend, 20);
  EXPECT_TRUE(backend->IsPlaying(voice));
  backend->Stop(voice);
  EXPECT_FALSE(backend->IsPlaying(voice));
}

// Records the reverb parameter blocks the backend hands the GP.
class ParameterGp : public SdlGpHostPath {
 public:
  explicit ParameterGp(std::vector<std::vector<std::uint32_t>>& blocks) : blocks_(blocks) {}
  void SetEffectParameters(const std::uint32_t* block, std::uint32_t effect) override {
    blocks_.emplace_back(block, block + kEffectBlockWords);
    SdlGpHostPath::SetEffectParameters(block, effect);
  }

 private:
  std::vector<std::vector<std::uint32_t>>& blocks_;
};

TEST(SdlHardwarePathTest, ANewEnvironmentReachesTheGpOnceAtTheNextBlock) {
  std::vector<std::vector<std::uint32_t>> blocks;
  auto backend = Offline(1, std::make_unique<ParameterGp>(blocks));
  ASSERT_TRUE(backend->HardwareUp());
  backend->SetEnvironment(3, true);
  backend->Update();
  RenderLeft(*backend, 1);
  EXPECT_TRUE(blocks.empty());  // deferred: nothing changed yet

  backend->CommitDeferredSettings();
  backend->Update();
  EXPECT_TRUE(blocks.empty());  // handed over, applied by the renderer
  RenderLeft(*backend, 1);
  backend->Update();
  RenderLeft(*backend, 1);
  ASSERT_EQ(blocks.size(), 1u);

  // The same block a model over the same tables and image computes.
  audio::XbeAudioTables tables;
  ASSERT_TRUE(audio::Ds3dModel::LoadXbeTables(tables, XbeBuilder().PlaceSoundParts().Build()));
  audio::Ds3dModel model(&tables);
  std::uint8_t block[audio::kReverbStateBytes];
  ASSERT_TRUE(audio::ReadI3DL2EffectBlock(SpatialImage(), block));
  model.SetEffectsI3DL2Block(block);
  model.SetI3DL2Listener(audio::GetReverbPreset(3), false);
  EXPECT_EQ(blocks[0], std::vector<std::uint32_t>(model.ReverbParameters(),
                                                  model.ReverbParameters() + audio::kReverbParameterWords));
}

TEST(SdlHardwarePathTest, AStreamedSoundKeepsPlayingAsItsPacketsComeBack) {
  auto backend = Offline(1);
  ASSERT_TRUE(backend->HardwareUp());
  // 4 s of tone; the voice holds ten packets of 0.3 s at once.
  sound::XboxSound sound(backend.get(), [](const std::string&, std::vector<std::uint8_t>& out) {
    out = fixtures::WavBuilder::Pcm16(1, 48000, Tone(1000, 16000, 192000));
    return true;
  });
  const auto voice = sound.PlaySound(sound.LoadSound("music.wav", true), false);
  ASSERT_NE(voice, 0u);
  // The program's offline loop: one update and 25 blocks per tick, for 3.5 s.
  std::vector<std::int32_t> left;
  for (int tick = 0; tick < 210; ++tick) {
    sound.Update(nullptr, nullptr);
    const std::vector<std::int32_t> block = RenderLeft(*backend, 25);
    left.insert(left.end(), block.begin(), block.end());
  }
  ASSERT_EQ(left.size(), 210u * 25 * 32);
  // Sounding from its first tick to the last, in every 10 ms.
  for (std::size_t at = 960; at + 480 <= left.size(); at += 480) {
    std::int32_t peak = 0;
    for (std::size_t i = at; i < at + 480; ++i) peak = std::max(peak, std::abs(left[i]));
    ASSERT_GT(peak, 0x10000) << at;
  }
}

}  // namespace
}  // namespace zov::platform
