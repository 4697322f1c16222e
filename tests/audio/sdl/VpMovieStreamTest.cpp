#include "audio/sdl/VpMovieStream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/McpxStream.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::platform {
namespace {

struct Done {
  std::uint32_t context;
  std::uint32_t status;
  std::uint64_t counter;
};

std::vector<std::uint8_t> MoviePcm16Format() {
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

// An offline backend on the hardware path: the GP host runs a synthetic effects image that
// copies mixbins 0-5 to the output channels.
class VpMovieStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.SetOffline();
    backend.SetXbeImage(fixtures::XbeBuilder().PlaceSoundParts().Build());
    fixtures::EffectsImageBuilder image;
    image.AddEffect(fixtures::MixbinsToChannelsEffect(136));
    backend.SetEffectsImage(image.Build());
    backend.Start();
    ASSERT_TRUE(backend.HardwareUp());
  }
  std::unique_ptr<sound::SoundStream> Make() {
    return backend.CreateStream(MoviePcm16Format(), [this](std::uint32_t context, std::uint32_t status,
                                                          std::uint64_t counter) {
      done.push_back({context, status, counter});
    });
  }
  // One game tick's worth of the device: the queued writes go over, `blocks` blocks render,
  // then the streams are serviced. Returns the left channel.
  std::vector<std::int32_t> Tick(std::uint32_t blocks) {
    backend.Update();
    std::vector<std::int32_t> out;
    EXPECT_TRUE(backend.RenderOffline(blocks, out));
    backend.ProcessStreams();
    std::vector<std::int32_t> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
  }

  SdlSoundBackend backend{SdlBackendConfig{0, 1}};
  std::vector<Done> done;
};

TEST_F(VpMovieStreamTest, PacketsPlayAndCompleteWithTheirContextAndACounter) {
  auto stream = Make();
  ASSERT_NE(stream, nullptr);
  std::vector<std::int16_t> a(320, 4000), b(320, 4000), c(320, 4000);
  std::uint32_t status = 0, completed = 0;
  EXPECT_EQ(stream->Process(a.data(), 640, &completed, &status, 11), 0u);
  EXPECT_EQ(stream->Process(b.data(), 640, nullptr, nullptr, 12), 0u);
  EXPECT_EQ(stream->Process(c.data(), 640, nullptr, nullptr, 13), audio::kStreamNoFreePacket);
  EXPECT_EQ(status, audio::kStreamPending);
  EXPECT_EQ(stream->GetStatus() & audio::McpxStream::kStatusPlaying, audio::McpxStream::kStatusPlaying);

  const std::uint64_t before = SDL_GetPerformanceCounter();
  std::vector<std::int32_t> left = Tick(12);  // 384 frames: the first packet and part of the second
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(completed, 640u);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].context, 11u);
  EXPECT_EQ(done[0].status, 0u);
  EXPECT_GE(done[0].counter, before);
  // The stream reaches the left channel (mixbin 0 at half weight in the stereo mix).
  const std::int32_t level = left[300];
  EXPECT_GT(level, 0);
  EXPECT_EQ(stream->Process(c.data(), 640, nullptr, nullptr, 13), 0u);
  left = Tick(20);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[1].context, 12u);
  EXPECT_EQ(done[2].context, 13u);
  // Starved once the packets ran out: held, and silent from the next tick on.
  EXPECT_EQ(stream->GetStatus() & audio::McpxStream::kStatusStarved, audio::McpxStream::kStatusStarved);
  left = Tick(4);
  EXPECT_EQ(left.back(), 0);

  // The volume goes through the backend's voice: -10000 takes the next packet down to the
  // voice processor's floor.
  stream->SetVolume(-10000);
  EXPECT_EQ(stream->Process(a.data(), 640, nullptr, nullptr, 14), 0u);
  left = Tick(8);
  EXPECT_LT(left[200], level / 100);
}

TEST_F(VpMovieStreamTest, FlushAbortsWhatIsPendingAfterTheRelease) {
  auto stream = Make();
  ASSERT_NE(stream, nullptr);
  std::vector<std::int16_t> a(24000, 1000);
  std::uint32_t status = 0;
  ASSERT_EQ(stream->Process(a.data(), 48000, nullptr, &status, 1), 0u);
  Tick(4);
  EXPECT_EQ(stream->Flush(), 0u);
  // The voice is released over half a second before the packet is given back. The device
  // is polled as a game loop would, not spun: a spin would take a core from the tests beside.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (done.empty() && std::chrono::steady_clock::now() < end) {
    Tick(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].status, audio::kStreamAborted);
  EXPECT_EQ(status, audio::kStreamAborted);
  EXPECT_EQ(stream->Pause(1), 0u);
  EXPECT_EQ(stream->Discontinuity(), 0u);
}

TEST_F(VpMovieStreamTest, AStreamWithoutItsVoiceFailsAndAStreamGivesItsVoiceBack) {
  auto stream = Make();
  ASSERT_NE(stream, nullptr);
  backend.DestroyVoice(static_cast<VpMovieStream&>(*stream).Voice());
  std::uint8_t data[64] = {};
  EXPECT_EQ(stream->Process(data, 64, nullptr, nullptr, 0), 0x80004005u);
  EXPECT_EQ(stream->GetStatus(), 0u);
  EXPECT_EQ(stream->Flush(), 0u);
  stream.reset();

  // More streams one after another than the voice processor has 2D voices.
  for (int i = 0; i < 200; ++i) ASSERT_NE(Make(), nullptr) << i;
  EXPECT_TRUE(done.empty());
}

// Processor time of the calling thread, in 100-ns units.
std::uint64_t ThreadCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto micros = [](const timeval& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_usec);
  };
  return (micros(usage.ru_utime) + micros(usage.ru_stime)) * 10u;
}

TEST_F(VpMovieStreamTest, AStreamEndedWhilePlayingSleepsThroughItsRelease) {
  auto stream = Make();
  ASSERT_NE(stream, nullptr);
  std::vector<std::int16_t> a(24000, 1000);
  ASSERT_EQ(stream->Process(a.data(), 48000, nullptr, nullptr, 1), 0u);
  Tick(4);
  // Ending a playing stream waits for its voice's release, half a second of real time.
  const std::uint64_t cpu = ThreadCpuTime(), start = SdlSoundBackend::StreamClock();
  stream.reset();
  const std::uint64_t waited = SdlSoundBackend::StreamClock() - start, used = ThreadCpuTime() - cpu;
  EXPECT_GE(waited, audio::McpxStream::kReleaseTime);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].status, audio::kStreamAborted);
  // Asleep for nearly all of it; a spin would have used about as much processor time as it
  // waited.
  EXPECT_LT(used, audio::McpxStream::kReleaseTime / 5) << "processor time " << used / 10000 << " ms of "
                                                       << waited / 10000 << " ms waited";
}

TEST(VpMovieStreamHardwareDown, NoStreamWithoutTheHardwarePath) {
  SdlSoundBackend backend(SdlBackendConfig{0, 1});
  backend.SetOffline();
  testing::internal::CaptureStderr();
  backend.Start();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend.CreateStream(MoviePcm16Format(), nullptr), nullptr);
  // Its voice went with it: the next voice id is the following one, nothing stays behind.
  EXPECT_FALSE(backend.IsPlaying(1));
}

TEST_F(VpMovieStreamTest, HeldStreamsStartTogetherOnCommit) {
  auto a = Make(), b = Make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::int16_t> data(3200, 4000);
  for (auto* s : {a.get(), b.get()}) {
    EXPECT_EQ(s->Pause(2), 0u);
    EXPECT_EQ(s->Process(data.data(), 6400, nullptr, nullptr, 0), 0u);
  }
  std::vector<std::int32_t> left = Tick(4);
  for (std::int32_t v : left) ASSERT_EQ(v, 0);
  backend.CommitStreamStarts();
  left = Tick(8);
  EXPECT_GT(left.back(), 0);
}

}  // namespace
}  // namespace zov::platform
