/*
 * Checks the SDL sound backend from outside: the blocks a callback renders, offline rendering,
 * what is left when the DSP faults or the hardware path can't come up, and how the software clock
 * times voices. A fake GP path makes the output predictable, since a sample follows from its row
 * and index. A test that wants the hardware path calls SetOffline or InitAudio first, hands over
 * both images and the GP path, and calls Start last. Samples then leave through FillStream or
 * RenderOffline, or through an SDL dummy or disk device that pulls them on its own thread.
 */
#include "audio/sdl/SdlSoundBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::platform {
namespace {

// 2^23: scaled by 2^-23 in the float output it gives exactly 1.0f, so the tests can compare
// samples for equality.
constexpr std::int32_t kFullScale = 0x800000;

// Stands in for the global processor: each frame's output rows come from `fill`
// (row, sample index since the start) and a fault can be injected at a given frame.
class FakeGp : public SdlGpPath {
 public:
  using Fill = std::function<std::int32_t(unsigned row, std::uint64_t sample)>;
  // `loads` is borrowed, may be null and has to outlive the fake. SetGpPath takes the fake from
  // the test, which then sees the Load calls only through this counter.
  explicit FakeGp(Fill fill, std::atomic<int>* loads = nullptr) : fill_(std::move(fill)), loads_(loads) {}

  bool Load(const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>&, std::string& error) override {
    if (loads_ != nullptr) ++*loads_;
    if (!loadError.empty()) error = loadError;
    return loadError.empty();
  }
  void SetSkipIdleEffects(bool) override {}
  void SetEffectParameters(const std::uint32_t*, std::uint32_t) override {}
  // Writes the rows one after another, 32 samples each. A fault leaves frames_ where it is, so
  // once failAtFrame is reached every later call fails too.
  bool RunFrame(const std::int32_t*, std::int32_t* output) override {
    if (frames_ == failAtFrame) return false;
    for (unsigned row = 0; row < kOutputRows; ++row) {
      for (unsigned j = 0; j < 32; ++j) output[row * 32 + j] = fill_(row, frames_ * 32 + j);
    }
    ++frames_;
    return true;
  }
  std::string ErrorText() const override { return "fake fault (P:0010, word 000000)"; }

  std::string loadError;
  std::uint64_t failAtFrame = ~std::uint64_t{0};

 private:
  Fill fill_;
  std::atomic<int>* loads_;
  std::uint64_t frames_ = 0;
};

// Rows 0 to 5 get distinct steps of an eighth of full scale: row 0 gives 0x100000 / 2^23 = 0.125,
// row 5 gives 0.75. A swapped channel therefore shows up as a wrong value.
std::int32_t RowLevel(unsigned row, std::uint64_t) {
  if (row == 6) return kFullScale;
  if (row == 7) return -kFullScale;
  return static_cast<std::int32_t>(row + 1) * 0x100000;
}

// A default.xbe with the sound parts, built on first use (the builder's tables are statics of
// another file). The fake GP takes it as its effects image too.
struct SoundXbeImage {
  // The first conversion builds the local static, inside a test and so after static
  // initialisation. The reference stays good until the program ends, so a test may keep its
  // address.
  operator const std::vector<std::uint8_t>&() const {
    static const std::vector<std::uint8_t> bytes = fixtures::XbeBuilder().PlaceSoundParts().Build();
    return bytes;
  }
};
const SoundXbeImage kImage;

// Start comes last because it is what loads the images into the GP path. The second config value
// switches the software clock on.
std::unique_ptr<SdlSoundBackend> StartedOffline(bool surround, FakeGp::Fill fill = RowLevel) {
  auto backend = std::make_unique<SdlSoundBackend>(SdlBackendConfig{static_cast<std::uint8_t>(surround), 1});
  backend->SetOffline();
  backend->SetXbeImage(kImage);
  backend->SetEffectsImage(kImage);
  backend->SetGpPath(std::make_unique<FakeGp>(std::move(fill)));
  backend->Start();
  return backend;
}

bool WaitForBackend(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<float> Drain(SDL_AudioStream* stream) {
  std::vector<float> out(static_cast<std::size_t>(SDL_GetAudioStreamAvailable(stream)) / sizeof(float));
  SDL_GetAudioStreamData(stream, out.data(), static_cast<int>(out.size() * sizeof(float)));
  return out;
}

TEST(SdlSoundBackendTest, CallbackRendersWholeBlocksAtMostFourPerLock) {
  struct Case {
    bool surround;
    int asked;
    std::size_t values;
    std::uint32_t blocks;
    std::uint32_t passes;
  };
  // A block is 32 frames of floats: 256 bytes in stereo, 768 with six channels. 1000 bytes round
  // up to 4 blocks; 3073 is one byte over 4 blocks, so it takes 5, and at four per lock that makes
  // 2 passes.
  const Case cases[] = {{false, 1000, 4 * 64, 4, 1}, {true, 3073, 5 * 192, 5, 2}, {false, 256, 64, 1, 1}};
  for (const Case& c : cases) {
    auto backend = StartedOffline(c.surround);
    const int channels = c.surround ? 6 : 2;
    const SDL_AudioSpec audioFormat{SDL_AUDIO_F32LE, channels, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&audioFormat, &audioFormat);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    backend->FillStream(stream, c.asked);
    const std::vector<float> out = Drain(stream);
    ASSERT_EQ(out.size(), c.values) << c.asked;
    const SdlRenderStats stats = backend->RenderStats();
    EXPECT_EQ(stats.lastCallbackBlocks, c.blocks);
    EXPECT_EQ(stats.lastCallbackPasses, c.passes);
    EXPECT_LE(stats.maxBlocksPerPass, 4u);
    // Two channels carry the stereo rows 6 and 7; six carry rows 0 to 5, each scaled by 2^-23.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const unsigned k = static_cast<unsigned>(i % channels);
      const float expected = c.surround ? static_cast<float>(k + 1) / 8.0f : (k == 0 ? 1.0f : -1.0f);
      ASSERT_EQ(out[i], expected) << i;
    }
    backend->FillStream(stream, 0);
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 0);
    SDL_DestroyAudioStream(stream);
  }
}

TEST(SdlSoundBackendTest, OfflineRenderingAndTheStoppedDsp) {
  SdlSoundBackend online(SdlBackendConfig{0, 1});
  std::vector<std::int32_t> untouched{7};
  EXPECT_FALSE(online.RenderOffline(25, untouched));
  EXPECT_EQ(untouched, std::vector<std::int32_t>{7});

  auto fake = std::make_unique<FakeGp>(RowLevel);
  // Frames 0 to 29 succeed. The first call below uses up 25, so the fault falls inside the second,
  // at its sixth block.
  fake->failAtFrame = 30;
  SdlSoundBackend backend(SdlBackendConfig{0, 1});
  backend.SetOffline();
  backend.SetXbeImage(kImage);
  backend.SetEffectsImage(kImage);
  backend.SetGpPath(std::move(fake));
  backend.Start();
  ASSERT_TRUE(backend.HardwareUp());
  EXPECT_FALSE(backend.HasOutputStream());

  // The 7 has to stay in front: RenderOffline appends to the vector, 64 values a block, and
  // doesn't clear it.
  std::vector<std::int32_t> out{7};
  ASSERT_TRUE(backend.RenderOffline(25, out));
  ASSERT_EQ(out.size(), 1u + 25 * 64);
  EXPECT_EQ(out[1], kFullScale);
  EXPECT_EQ(out[2], -kFullScale);

  testing::internal::CaptureStderr();
  // One report for the whole call, although more blocks follow the faulty one.
  EXPECT_FALSE(backend.RenderOffline(25, out));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: the DSP stopped: fake fault (P:0010, word 000000)\n");
  // Frames 25-29 still play; from the fault on everything is silent.
  EXPECT_EQ(out[1 + 25 * 64 + 4 * 64], kFullScale);
  for (std::size_t i = 1 + 30 * 64; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_FALSE(backend.RenderOffline(1, out));
}

TEST(SdlSoundBackendTest, HardwarePathUnavailable) {
  const std::vector<std::uint8_t> noTables = fixtures::XbeBuilder().PlaceGpExecutive().PlaceEpModules().Build();
  const std::vector<std::uint8_t> shortImage(100, 0);
  const std::vector<std::uint8_t>& soundXbe = kImage;
  struct Case {
    const std::vector<std::uint8_t>* xbe;  // null: no images handed in
    bool fake;                             // else the GP host over the images
    const char* loadError;
    const char* message;
  };
  // Each case fails for another reason: no images, an XBE without HRTF tables, a GP path whose
  // Load fails, and the real host refusing a 100-byte effects image. The fake never minds the
  // short image, since its Load ignores both.
  const Case cases[] = {
      {nullptr, true, "", "default.xbe / xbox/dsstdfx.bin not given"},
      {&noTables, true, "", "default.xbe: no HRTF tables"},
      {&soundXbe, true, "bad executive", "AudioDsp: bad executive"},
      {&soundXbe, false, "", "AudioDsp: dsstdfx.bin: too short"},
  };
  for (const Case& c : cases) {
    SdlSoundBackend backend(SdlBackendConfig{0, 0});
    backend.SetOffline();
    if (c.xbe != nullptr) {
      backend.SetXbeImage(*c.xbe);
      backend.SetEffectsImage(shortImage);
    }
    if (c.fake) {
      auto fake = std::make_unique<FakeGp>(RowLevel);
      fake->loadError = c.loadError;
      backend.SetGpPath(std::move(fake));
    }
    testing::internal::CaptureStderr();
    backend.Start();
    // A failed Start isn't remembered as done: the second call tries again and prints the message
    // again.
    backend.Start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("audio: hardware path unavailable (") +
                                                          c.message + "): the game runs silent\n" +
                                                          "audio: hardware path unavailable (" + c.message +
                                                          "): the game runs silent\n");
    EXPECT_FALSE(backend.HardwareUp());
    // Bookkeeping goes on; without the software clock nothing reports playing.
    const std::uint32_t voice = backend.CreateVoice(0x100, {1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0});
    const std::uint8_t data[64] = {};
    backend.SetBufferData(voice, data, sizeof data);
    backend.Play(voice, false);
    EXPECT_FALSE(backend.IsPlaying(voice));
    std::vector<std::int32_t> out;
    // Being without hardware isn't an error here: the call succeeds and gives silence, 2 blocks of
    // 64 zeros. After a DSP fault it returns false instead.
    EXPECT_TRUE(backend.RenderOffline(2, out));
    EXPECT_EQ(out, std::vector<std::int32_t>(128, 0));
  }

  // With the software clock the game's timing of sounds holds without the hardware.
  SdlSoundBackend clocked(SdlBackendConfig{0, 1});
  testing::internal::CaptureStderr();
  clocked.Start();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(clocked.HasOutputStream());
  const std::uint32_t voice = clocked.CreateVoice(0x100, {1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0});
  const std::uint8_t data[64] = {};
  clocked.SetBufferData(voice, data, sizeof data);
  clocked.Play(voice, false);
  // No Update may come before this check: 64 bytes are only 32 frames, and one update at 48000 Hz
  // is worth 800.
  EXPECT_TRUE(clocked.IsPlaying(voice));
}

std::vector<std::uint8_t> MonoPcm16(std::uint32_t rate) {
  std::vector<std::uint8_t> f(18, 0);
  f[0] = 1;
  f[2] = 1;
  std::memcpy(&f[4], &rate, 4);
  const std::uint32_t average = rate * 2;
  std::memcpy(&f[8], &average, 4);
  f[12] = 2;
  f[14] = 16;
  return f;
}

TEST(SdlSoundBackendTest, SoftwareClockTellsWhetherAVoicePlays) {
  SdlSoundBackend backend(SdlBackendConfig{0, 1});
  const std::uint32_t voice = backend.CreateVoice(0x100, MonoPcm16(48000));
  EXPECT_EQ(voice, 1u);
  const std::vector<std::uint8_t> data(96000);  // 48000 frames
  backend.SetBufferData(voice, data.data(), static_cast<std::uint32_t>(data.size()));
  backend.SetFrequency(voice, 48000);
  backend.Play(voice, false);
  int updates = 0;
  // Each update is worth 1/60 s, 800 frames at 48000 Hz, so 48000 frames last 60 updates. The cap
  // of 100 ends the loop if the voice never finishes.
  while (backend.IsPlaying(voice) && updates < 100) {
    backend.Update();
    ++updates;
  }
  EXPECT_EQ(updates, 60);

  // Stop, then Play: the clock starts again at 0, so the whole length plays again.
  backend.Play(voice, false);
  // Stopped at 24000 frames, halfway. Had Play carried on from there, the voice would end after 30
  // more updates; still playing after 59 shows that it began anew.
  for (int i = 0; i < 30; ++i) backend.Update();
  backend.Stop(voice);
  EXPECT_FALSE(backend.IsPlaying(voice));
  backend.Play(voice, false);
  for (int i = 0; i < 59; ++i) backend.Update();
  EXPECT_TRUE(backend.IsPlaying(voice));
  // A voice that already plays is left alone by Play.
  backend.Play(voice, false);
  // The 60th update since the restart ends the voice, which shows the second Play didn't set the
  // clock back.
  backend.Update();
  EXPECT_FALSE(backend.IsPlaying(voice));

  // A paused voice's clock stands still; a looping one never ends.
  backend.Play(voice, true);
  backend.Pause(voice, 1);
  for (int i = 0; i < 100; ++i) backend.Update();
  EXPECT_TRUE(backend.IsPlaying(voice));
  backend.DestroyVoice(voice);
  EXPECT_FALSE(backend.IsPlaying(voice));
  EXPECT_EQ(backend.CreateVoice(0x100, MonoPcm16(48000)), 2u);
}

TEST(SdlSoundBackendTest, StreamsRefuseBadFormats) {
  SdlSoundBackend backend(SdlBackendConfig{0, 1});
  // Each format spoils one thing in a good one: a byte short of the 16 the fields take, a tag
  // other than PCM, no channels, a rate of 0. A refusal is a null stream, and the callback must
  // stay uncalled.
  std::vector<std::uint8_t> fifteen = MonoPcm16(48000);
  fifteen.resize(15);
  std::vector<std::uint8_t> tag2 = MonoPcm16(48000);
  tag2[0] = 2;
  std::vector<std::uint8_t> noChannels = MonoPcm16(48000);
  noChannels[2] = 0;
  const std::vector<std::vector<std::uint8_t>> bad = {fifteen, tag2, noChannels, MonoPcm16(0)};
  for (const auto& format : bad) {
    bool called = false;
    EXPECT_EQ(backend.CreateStream(format, [&](std::uint32_t, std::uint32_t, std::uint64_t) { called = true; }),
              nullptr);
    EXPECT_FALSE(called);
  }
}

TEST(SdlSoundBackendTest, StreamClockIsMonotonicIn100NsUnits) {
  const std::uint64_t a = SdlSoundBackend::StreamClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t b = SdlSoundBackend::StreamClock();
  // 20 ms are 200000 units. The subtraction is unsigned, so a clock that ran backwards would give
  // a huge value and fail the upper bound of 5 seconds.
  EXPECT_GE(b - a, 200000u);
  EXPECT_LT(b - a, 50000000u);
}

TEST(SdlSoundBackendTest, DummyDevicePullsBlocks) {
  // SDL picks its driver when audio is initialised, so the hint has to be set before InitAudio.
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  std::atomic<int> loads{0};
  {
    SdlSoundBackend backend(SdlBackendConfig{0, 1});
    ASSERT_TRUE(backend.InitAudio()) << SDL_GetError();
    backend.SetXbeImage(kImage);
    backend.SetEffectsImage(kImage);
    backend.SetGpPath(std::make_unique<FakeGp>(RowLevel, &loads));
    backend.Start();
    ASSERT_TRUE(backend.HasOutputStream());
    EXPECT_EQ(backend.OutputChannels(), 2u);
    EXPECT_EQ(std::string(SDL_GetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES)), "512");
    ASSERT_TRUE(WaitForBackend([&] { return backend.RenderStats().callbacks >= 3; }));
    const SdlRenderStats stats = backend.RenderStats();
    EXPECT_LE(stats.maxBlocksPerPass, 4u);
    EXPECT_EQ(stats.lastCallbackPasses, (stats.lastCallbackBlocks + 3) / 4);
    // Unlike after a failure, a second Start doesn't load the images again once the hardware is
    // up.
    backend.Start();
    EXPECT_EQ(loads.load(), 1);
    // The game thread's update takes the same mutex while the device runs.
    for (int i = 0; i < 100; ++i) backend.Update();
  }
  SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
}

TEST(SdlSoundBackendTest, DiskDeviceCapturesWhatPlayed) {
  fixtures::TempDir dir;
  const std::string file = (dir / "capture.raw").string();
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "disk");
  SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, file.c_str());
  // A 1 kHz tone at half scale on the left, silence on the right.
  const auto tone = [](unsigned row, std::uint64_t n) -> std::int32_t {
    if (row != 6) return 0;
    // A period is 48 samples; at n = 12 the sine is 1 and the value 0x400000, which is 0.5f in the
    // output.
    return static_cast<std::int32_t>(std::lround(0.5 * kFullScale * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0)));
  };
  {
    SdlSoundBackend backend(SdlBackendConfig{0, 1});
    ASSERT_TRUE(backend.InitAudio()) << SDL_GetError();
    backend.SetXbeImage(kImage);
    backend.SetEffectsImage(kImage);
    backend.SetGpPath(std::make_unique<FakeGp>(tone));
    backend.Start();
    ASSERT_TRUE(backend.HasOutputStream());
    // 300 blocks are 9600 frames, 0.2 s, twice the window measured below. The end of this scope
    // destroys the backend, so the file is read only after that.
    ASSERT_TRUE(WaitForBackend([&] { return backend.RenderStats().blocks >= 300; }));
  }
  SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
  SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);

  const std::vector<unsigned char> bytes = fixtures::ReadFileBytes(file);
  const std::size_t frames = bytes.size() / 8;
  std::vector<float> samples(frames * 2);
  std::memcpy(samples.data(), bytes.data(), frames * 8);
  // SDL's device thread writes silence while the device is still paused between opening and
  // resuming it; how much depends on scheduling, so the tone is measured from its first sample.
  std::size_t start = 0;
  while (start < frames && samples[2 * start] == 0.0f && samples[2 * start + 1] == 0.0f) ++start;
  const std::size_t window = 4800;  // 0.1 s: 100 periods
  ASSERT_GE(frames, start + window);
  float peak = 0.0f;
  int crossings = 0;
  for (std::size_t i = start; i < start + window; ++i) {
    const float left = samples[2 * i];
    ASSERT_EQ(samples[2 * i + 1], 0.0f) << i;
    peak = std::max(peak, std::fabs(left));
    // A sine changes sign twice a period, so 100 periods give 200, give or take where the window
    // cuts. The i > start test keeps the first sample from being compared with one before the
    // window.
    if (i > start && (samples[2 * (i - 1)] < 0.0f) != (left < 0.0f)) ++crossings;
  }
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_NEAR(crossings, 200, 2);
}

}  // namespace
}  // namespace zov::platform
