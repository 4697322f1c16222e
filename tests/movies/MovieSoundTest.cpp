// A movie from the game copy played end to end: the player on the Direct3D 11 device, the
// host's movie service over the XDVDFS image and SDL's clock, and its sound through the SDL
// backend's emulated voice processor into SDL's disk audio driver. What reaches the disk file
// is the movie's own sound track, sample for sample, and the picture ends with it.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/sdl/SdlSoundBackend.h"
#include "gamedata/GameSource.h"
#include "movies/MovieService.h"
#include "movies/XmvMoviePlayer.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "shell/App.h"
#include "tests/fixtures/AdpcmEncoder.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app {
namespace {

using namespace zov::fixtures;
using render::xd3d::D3D11Device;

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr int kPackets = 3, kFramesPerPacket = 10;
constexpr std::uint32_t kFrameMs = 40, kPacketMs = kFrameMs * kFramesPerPacket;
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kPacketFrames = kRate * kPacketMs / 1000;
constexpr double kPi = 3.14159265358979323846;

int FrameLuma(int k) { return 40 + 9 * k; }

// The device's conversion of a grey YUV texel (U = V = 128).
int GreyFromLuma(int y) {
  const double value = 38139.0 * (y - 16) / 8355840.0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// The movie's sound: a tone on each channel, of its own pitch, starting off zero, whose
// loudness changes over the whole movie so that no stretch of it repeats.
std::vector<std::int16_t> Soundtrack() {
  std::vector<std::int16_t> samples(2 * kPacketFrames * kPackets);
  const double frames = static_cast<double>(samples.size() / 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    const double envelope = 0.55 + 0.4 * std::sin(2 * kPi * 1.3 * i / frames);
    samples[2 * i] = static_cast<std::int16_t>(std::lround(16000 * envelope * std::sin(2 * kPi * 1000 * i / kRate + 0.5)));
    samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(11000 * envelope * std::sin(2 * kPi * 613 * i / kRate + 0.5)));
  }
  return samples;
}

struct TestMovie {
  std::vector<std::uint8_t> file;
  std::vector<std::int16_t> sound;  // what a decoder of the track gives, interleaved stereo
};

// Flat frames of their own grey, kFrameMs apart; one stereo track at 48 kHz, PCM or ADPCM.
TestMovie MakeMovie(bool adpcm) {
  const std::vector<std::int16_t> source = Soundtrack();
  XmvCodecSection section;
  XmvFrameWriter writer(section, kWidth, kHeight, 1 << 6);
  AdpcmEncoder encoder(2);
  const XmvTrack track{static_cast<std::uint16_t>(adpcm ? 0x69 : 1), 2, kRate, static_cast<std::uint16_t>(adpcm ? 4 : 16), 0};
  std::vector<XmvPacket> packets;
  int k = 0;
  for (int p = 0; p < kPackets; ++p) {
    XmvPacket packet;
    packet.hasParameters = p == 0;
    packet.parameters = 1 << 6;
    for (int f = 0; f < kFramesPerPacket; ++f, ++k) {
      std::vector<XmvMacroblock> mbs((kWidth / 16) * (kHeight / 16));
      for (auto& mb : mbs)
        for (int b = 0; b < 6; ++b) mb.blocks[b].dc = b < 4 ? FrameLuma(k) : 128;
      packet.frames.push_back({writer.Intra({}, mbs), k == 0 ? 0u : kFrameMs});
    }
    packet.audioMs = kPacketMs;
    const std::vector<std::int16_t> part(source.begin() + 2 * kPacketFrames * p,
                                         source.begin() + 2 * kPacketFrames * (p + 1));
    if (adpcm) {
      packet.audio.push_back(encoder.Encode(part));
    } else {
      std::vector<std::uint8_t> bytes(part.size() * 2);
      std::memcpy(bytes.data(), part.data(), bytes.size());
      packet.audio.push_back(bytes);
    }
    packets.push_back(packet);
  }
  return {XmvWriter(kWidth, kHeight, {track}).Build(packets), adpcm ? encoder.Decoded() : source};
}

// Runs `body` with SDL's disk driver writing the device's output to a file; returns what it
// captured, interleaved stereo.
std::vector<float> CaptureOnDisk(const std::function<void()>& body) {
  TempDir dir;
  const std::string file = (dir / "capture.raw").string();
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "disk");
  SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, file.c_str());
  // Up to four times real time, for a paced device to catch up after a stall.
  SDL_SetHint(SDL_HINT_AUDIO_DISK_TIMESCALE, "0.25");
  body();
  SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
  SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
  SDL_ResetHint(SDL_HINT_AUDIO_DISK_TIMESCALE);
  if (!std::filesystem::exists(file)) return {};
  const std::vector<unsigned char> bytes = ReadFileBytes(file);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// SDL's playback device pulling the backend's output on its own thread, as the backend's
// device callback does, but paced as the offline run renders: by a sound clock that follows
// the real one from the loop's first iteration and runs at most kLeadBytes past what the
// device had pulled at the loop's last iteration. A loop stalled by a loaded machine then
// holds the sound instead of letting the movie's stream run dry, and the sound catches up
// with the real clock once the loop runs again (the disk device may run faster than real
// time, see CaptureOnDisk).
class MovieSoundPacedDevice {
 public:
  // 64 blocks of 32 stereo frames (43 ms), as the offline run renders at most an iteration.
  static constexpr std::uint64_t kLeadBytes = 64 * 32 * 2 * sizeof(float);
  static constexpr double kBytesPerSecond = 48000.0 * 2 * sizeof(float);

  explicit MovieSoundPacedDevice(platform::SdlSoundBackend& backend) : backend_(backend) {}
  ~MovieSoundPacedDevice() { Close(); }
  MovieSoundPacedDevice(const MovieSoundPacedDevice&) = delete;
  MovieSoundPacedDevice& operator=(const MovieSoundPacedDevice&) = delete;

  // Opens the default playback device with the backend's output format and starts it.
  bool Open() {
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "512");
    const SDL_AudioSpec format{SDL_AUDIO_F32LE, static_cast<int>(backend_.OutputChannels()),
                               platform::SdlSoundBackend::kSampleRate};
    stream_ = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, &Pull, this);
    return stream_ != nullptr && SDL_ResumeAudioStreamDevice(stream_);
  }
  // The loop has run an iteration; the first starts the sound clock.
  void Beat() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!clockStarted_) {
        clockStarted_ = true;
        clockStart_ = Clock::now();
        clockBase_ = pulled_;
      }
      allowed_ = pulled_ + kLeadBytes;
    }
    paced_.notify_all();
  }
  // From here on the device runs freely.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    paced_.notify_all();
  }
  void Close() {
    Release();
    if (stream_ != nullptr) SDL_DestroyAudioStream(stream_);
    stream_ = nullptr;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The bytes of output the sound clock allows at `now`.
  std::uint64_t Due(Clock::time_point now) const {
    return clockBase_ + static_cast<std::uint64_t>(std::chrono::duration<double>(now - clockStart_).count() *
                                                   kBytesPerSecond);
  }
  // When the sound clock allows more than `bytes`.
  Clock::time_point TimeBeyond(std::uint64_t bytes) const {
    const std::chrono::duration<double> wait((bytes + 1 - clockBase_) / kBytesPerSecond);
    return clockStart_ + std::chrono::duration_cast<Clock::duration>(wait);
  }

  static void SDLCALL Pull(void* self, SDL_AudioStream* stream, int additional, int) {
    auto& device = *static_cast<MovieSoundPacedDevice*>(self);
    if (additional <= 0) return;
    {
      std::unique_lock<std::mutex> lock(device.mutex_);
      while (!device.released_) {
        if (device.pulled_ >= device.allowed_) {
          device.paced_.wait(lock);
        } else if (device.clockStarted_ && device.pulled_ >= device.Due(Clock::now())) {
          device.paced_.wait_until(lock, device.TimeBeyond(device.pulled_));
        } else {
          break;
        }
      }
      device.pulled_ += static_cast<std::uint64_t>(additional);
    }
    device.backend_.FillStream(stream, additional);
  }

  platform::SdlSoundBackend& backend_;
  SDL_AudioStream* stream_ = nullptr;
  std::mutex mutex_;
  std::condition_variable paced_;
  // Bytes of output: pulled by the device, allowed by the last beat, pulled at the first.
  std::uint64_t pulled_ = 0, allowed_ = kLeadBytes, clockBase_ = 0;
  bool clockStarted_ = false, released_ = false;
  Clock::time_point clockStart_;
};

// What the player showed and when, in SDL counter ticks, and what the backend rendered
// when it ran offline.
struct Playback {
  bool opened = false, finished = false;
  std::uint64_t opening = 0, lastFrame = 0, end = 0;
  std::vector<int> shown;  // the centre's red of each new picture
  std::vector<float> rendered;
};

// Plays "Video\intro-NTSC.xmv" of the game copy in `image` as the game loop does, once per
// iteration: the sound tick, the movie frame, the display. Online the SDL device pulls the
// sound on its own thread, paced by the loop; offline the loop renders as many blocks as the
// clock says are due.
Playback Play(const std::filesystem::path& image, bool offline) {
  Playback result;
  render::test::LoadRenderXbe();
  render::test::UseOffscreenVideo();
  EXPECT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("movie", kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  EXPECT_NE(window, nullptr) << SDL_GetError();
  if (window == nullptr) return result;
  {
    auto device = std::make_unique<D3D11Device>();
    device->SetBackBufferSize(kWidth, kHeight);
    device->SetRenderScale(1.0);
    std::string error;
    EXPECT_TRUE(device->Create(window, kWidth, kHeight, error)) << error;
    render::nixbox::NiXBoxRenderer renderer(device.get());
    AppServices services;
    services.renderer = &renderer;
    App app(std::move(services));

    // The game copy and default.xbe as the game's start-up reads them.
    platform::GameSource source;
    EXPECT_TRUE(source.Open(image.string(), error)) << error;
    std::vector<std::uint8_t> xbe;
    EXPECT_TRUE(source.ReadFile("default.xbe", xbe));
    // Online the backend renders as it does for its own device; only the device that pulls
    // it is the test's, so that the loop can pace it.
    platform::SdlSoundBackend backend(platform::SdlBackendConfig{0, 1});
    if (!offline) {
      EXPECT_TRUE(backend.InitAudio()) << SDL_GetError();
    }
    backend.SetOffline();
    backend.SetXbeImage(xbe);
    EffectsImageBuilder effects;
    effects.AddEffect(MixbinsToChannelsEffect(136));
    backend.SetEffectsImage(effects.Build());
    backend.Start();
    EXPECT_TRUE(backend.HardwareUp());
    std::optional<MovieSoundPacedDevice> soundDevice;
    if (!offline) {
      soundDevice.emplace(backend);
      EXPECT_TRUE(soundDevice->Open()) << SDL_GetError();
    }
    platform::MovieService service(&source, &backend, xbe);

    const auto centre = [&] {
      D3D11Device::Target* target = device->GetColorTarget(device->GetDefaultColorSurface());
      const std::vector<std::uint32_t> texels =
          render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), target->texture.Get());
      return static_cast<int>(render::test::Channel(texels[kWidth * (kHeight / 2) + kWidth / 2], 0));
    };
    // The stream's packets are fed by the game loop; a loop that stalls for longer than the
    // queued sound lets the stream run dry, as on the console. The first draw and read-back
    // compile the device's shaders: a few silent frames of the movie take that stall first.
    {
      platform::MovieService silent(&source, nullptr, xbe);
      XmvMoviePlayer warmUp(&app, &silent);
      EXPECT_TRUE(warmUp.AcquireDevice());
      EXPECT_TRUE(warmUp.Open("intro-NTSC"));
      for (int i = 0; i < 3; ++i) {
        renderer.BeginFrame();
        warmUp.Update();
        renderer.EndFrame();
        centre();
      }
    }

    XmvMoviePlayer player(&app, &service);
    EXPECT_TRUE(player.AcquireDevice());
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    result.opening = SDL_GetPerformanceCounter();
    renderer.BeginFrame();
    result.opened = player.Open("intro-NTSC");
    renderer.EndFrame();
    std::vector<std::int32_t> rendered;
    std::uint64_t blocks = 0;
    const std::uint64_t limit = result.opening + 10 * frequency;
    while (result.opened && !player.finished && SDL_GetPerformanceCounter() < limit) {
      if (soundDevice) soundDevice->Beat();
      // The game's sound tick hands the voice processor what the streams queued.
      backend.Update();
      if (offline) {
        // 1500 blocks of 32 frames a second, at most 64 blocks (43 ms) an iteration: a loop
        // that stalls slows the sound clock down instead of letting the stream run dry.
        const std::uint64_t due = (SDL_GetPerformanceCounter() - result.opening) * 1500 / frequency;
        if (due > blocks) {
          const std::uint64_t n = std::min<std::uint64_t>(due - blocks, 64);
          EXPECT_TRUE(backend.RenderOffline(static_cast<std::uint32_t>(n), rendered));
          blocks += n;
        }
        backend.ProcessStreams();
      }
      renderer.BeginFrame();
      player.Update();
      renderer.EndFrame();
      const std::uint64_t now = SDL_GetPerformanceCounter();
      const int red = centre();
      if (red != 0 && (result.shown.empty() || result.shown.back() != red)) {
        result.lastFrame = now;
        result.shown.push_back(red);
      }
      SDL_Delay(4);
    }
    result.end = SDL_GetPerformanceCounter();
    if (soundDevice) soundDevice->Release();
    result.finished = player.finished;
    result.rendered.resize(rendered.size());
    for (std::size_t i = 0; i < rendered.size(); ++i) result.rendered[i] = static_cast<float>(rendered[i]) / 8388608.0f;
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return result;
}

// The game copy: the level's files, a default.xbe with the sound parts and the codec
// section, and the movie.
std::filesystem::path WriteGameCopy(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& movie) {
  XbeBuilder xbe;
  xbe.PlaceSoundParts();
  XmvCodecSection().AddTo(xbe);
  TestLevelOptions options;
  options.replaceFiles["default.xbe"] = xbe.Build();
  options.replaceFiles["Video\\intro-NTSC.xmv"] = movie;
  const std::filesystem::path image = dir / (name + ".iso");
  EXPECT_TRUE(WriteTestLevel(options).WriteImage(image));
  return image;
}

// The picture and the sound of one playback.
void CheckPlayback(const Playback& playback, const std::vector<float>& output, const TestMovie& movie) {
  ASSERT_TRUE(playback.opened);
  EXPECT_TRUE(playback.finished);

  // The pictures came in their order, up to the last ones.
  ASSERT_FALSE(playback.shown.empty());
  for (std::size_t k = 1; k < playback.shown.size(); ++k) EXPECT_GT(playback.shown[k], playback.shown[k - 1]) << k;
  EXPECT_GE(playback.shown.back(), GreyFromLuma(FrameLuma(kPackets * kFramesPerPacket - 2)) - 2);
  // The movie ends once its sound has played, with its last picture.
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  const double seconds = kPackets * kPacketMs / 1000.0;
  EXPECT_GE((playback.end - playback.opening) / frequency, 0.9 * seconds);
  EXPECT_LE((playback.end - playback.opening) / frequency, seconds + 5.0);
  EXPECT_LE((playback.end - playback.lastFrame) / frequency, 1.0);

  // The output: silence until the stream starts, then the track sample for sample, each
  // channel on its own side at the stream voice's level (6 dB of voice headroom, 6 dB of
  // mixbin gain, the front channels at half weight in the stereo mix), then silence.
  const std::size_t frames = output.size() / 2, length = movie.sound.size() / 2;
  std::size_t start = 0;
  while (start < frames && output[2 * start] == 0.0f && output[2 * start + 1] == 0.0f) ++start;
  ASSERT_GE(frames, start + length);
  // The voice processor's attenuation steps are coarser than the formula, and it rounds
  // each sample at its own precision: fit the gain of each channel, then hold every sample
  // to it within that rounding (under 3 / 32768 of full scale here).
  const double expected = std::pow(10.0, -12.0 / 20.0) * 0.5 / 32768.0;
  double largest = 0.0;
  for (int c = 0; c < 2; ++c) {
    double product = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
      product += output[2 * (start + i) + c] * static_cast<double>(movie.sound[2 * i + c]);
      energy += static_cast<double>(movie.sound[2 * i + c]) * movie.sound[2 * i + c];
    }
    const double gain = product / energy;
    EXPECT_NEAR(gain, expected, expected * 0.01) << "channel " << c;
    for (std::size_t i = 0; i < length; ++i) {
      const double difference = std::fabs(output[2 * (start + i) + c] - gain * movie.sound[2 * i + c]);
      largest = std::max(largest, difference);
      // A sample dropped, repeated or moved would be off by about 250 / 32768 here.
      ASSERT_LE(difference, 4.0 / 32768) << "frame " << i << " channel " << c;
    }
  }
  ::testing::Test::RecordProperty("largest_difference", std::to_string(largest * 32768) + " / 32768");
  for (std::size_t i = start + length; i < frames; ++i) {
    ASSERT_EQ(output[2 * i], 0.0f) << "frame " << i - start;
    ASSERT_EQ(output[2 * i + 1], 0.0f) << "frame " << i - start;
  }
}

TEST(MovieSoundTest, AMoviesSoundPlaysSampleForSampleAndEndsWithItsPicture) {
  TempDir dir;
  for (const bool adpcm : {false, true}) {
    SCOPED_TRACE(adpcm ? "ADPCM" : "PCM");
    const TestMovie movie = MakeMovie(adpcm);
    const Playback playback = Play(WriteGameCopy(dir, adpcm ? "adpcm" : "pcm", movie.file), true);
    CheckPlayback(playback, playback.rendered, movie);
  }
}

// The same in real time on SDL's disk device, whose thread pulls the sound on its own.
TEST(MovieSoundTest, AMoviesSoundReachesTheDiskDevice) {
  TempDir dir;
  for (const bool adpcm : {false, true}) {
    SCOPED_TRACE(adpcm ? "ADPCM" : "PCM");
    const TestMovie movie = MakeMovie(adpcm);
    const std::filesystem::path image = WriteGameCopy(dir, adpcm ? "adpcm" : "pcm", movie.file);
    Playback playback;
    const std::vector<float> captured = CaptureOnDisk([&] { playback = Play(image, false); });
    CheckPlayback(playback, captured, movie);
  }
}

}  // namespace
}  // namespace zov::game::app
