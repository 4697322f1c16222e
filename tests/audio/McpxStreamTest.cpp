/*
 * Runs McpxStream through the real queue, front end and voice engine and checks what a game would
 * see: packet status and size words, completion callbacks, stream flags and voice records. Calls
 * on a stream only fill the queue, so a test must replay it, directly or through Mix, before
 * reading a voice record or the recorded writes. Mixing then raises notifications, from which the
 * streams complete packets and refill their two segment lists. Time is a plain counter in the
 * fixture, moved by the tests or by the stream's own yields.
 */
#include "audio/McpxStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/VoiceDriver.h"
#include "audio/vp/VpFifo.h"
#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpVoiceEngine.h"

namespace {

using namespace zov::audio;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Records what reaches the front end on its way there.
class TeePio : public vp::VpPio {
 public:
  explicit TeePio(vp::VpPio& target) : target_(target) {}
  void Write(std::uint32_t method, std::uint32_t value) override {
    writes.emplace_back(method, value);
    target_.Write(method, value);
  }
  // Hands over the writes and leaves the list empty, so a later comparison covers just the writes
  // made since this call. Tests also call it to throw away set-up traffic.
  Writes Take() { return std::exchange(writes, {}); }
  Writes writes;

 private:
  vp::VpPio& target_;
};

// One packet-done callback. The context is the last argument given to Process, so the order of
// these entries shows the order in which packets finished.
struct Completion {
  std::uint32_t context;
  std::uint32_t status;
};

// The hardware path as the backend runs it: the game-side queue, the front end and the
// mixer, with the mixer's notifications serviced after every batch of frames.
class McpxStreamTest : public ::testing::Test {
 protected:
  McpxStreamTest() { engine.SetNotifications(notifications.data()); }

  // Builds a stream of 16-bit PCM at 48000 Hz. The voice is created with no data, since packets
  // bring it later. The block size has to match the channels: 2 bytes for mono, 4 for stereo. The
  // callbacks capture the fixture, which outlives the streams because they are locals of the test
  // bodies.
  std::unique_ptr<McpxStream> Make(std::uint32_t packets, std::uint16_t channels = 1, std::uint16_t block = 2) {
    const std::uint32_t id = model.CreateVoice(0, channels, 48000);
    const VoiceRegisterSet& set = *model.GetVoiceRegisters(id);
    EXPECT_TRUE(driver.CreateStreamVoice(id, {1, channels, 16, 0, nullptr, 0}, set));
    auto s = std::make_unique<McpxStream>(queue, driver, map, notifications.data(), id, packets, 1, channels, 16, block);
    s->SetClock([this] { return now; });
    // A flush that waits for the voice's release does so inside a single call, where the test body
    // can't move the clock. Advancing it on each yield lets that wait reach its end, and the count
    // shows whether a call waited at all.
    s->SetYield([this] {
      ++yields;
      now += 1000000;
    });
    s->SetPacketDone([this](std::uint32_t context, std::uint32_t status) { done.push_back({context, status}); });
    return s;
  }
  // Replays the queue and mixes `frames` frames, then services the streams.
  void Mix(unsigned frames, std::initializer_list<McpxStream*> streams) {
    // Starts and segment writes still in the queue must reach the front end before the first
    // frame, or the engine would mix without them.
    queue.ReplayInto(tee);
    for (unsigned i = 0; i < frames; ++i) engine.MixFrame(mixbins.data());
    // Notifications are looked at once per batch, not per frame. A voice that uses up a list early
    // in a long batch gets no refill until the batch ends, so gapless tests need enough data armed
    // beforehand.
    if (engine.NotificationFlag()) {
      engine.ClearNotificationFlag();
      for (McpxStream* s : streams) s->CheckStarvation();
    }
    // Runs whether or not a notification came, because the end of a release depends on the clock
    // and not on mixed samples.
    for (McpxStream* s : streams) s->ProcessCommands();
    // Refills made while servicing are queued too. This second replay lets a test read the updated
    // voice record right after Mix.
    queue.ReplayInto(tee);
  }
  const vp::VpVoiceRecord& Record(const McpxStream& s) const { return front.Voice(s.HardwareVoice()); }

  // Declaration order matters: tee, engine and driver are built from members above them. The
  // engine and the streams also hold the raw address of the notifications, so that vector must not
  // be resized.
  Ds3dModel model;
  vp::VpFifo queue;
  vp::VpFrontEnd front;
  TeePio tee{front};
  vp::VpMemoryMap map;
  vp::VpVoiceEngine engine{front, map};
  std::vector<std::uint8_t> notifications = std::vector<std::uint8_t>(1024, 0);
  std::vector<std::int32_t> mixbins = std::vector<std::int32_t>(32 * 32, 0);
  VoiceDriver driver{queue, map, model};
  std::uint64_t now = 0;
  int yields = 0;
  std::vector<Completion> done;
};

TEST_F(McpxStreamTest, AThirdPacketIsRefusedWhileTwoArePending) {
  // The stream writes a pending packet's status and size when it goes: they outlive it.
  std::vector<std::uint8_t> a(1000), b(1000), c(1000);
  // The size starts at 99 so that the reset to 0 on queueing is visible. It stays 0 while the
  // packet is pending.
  std::uint32_t status = 0, bytes = 99;
  auto s = Make(2);
  EXPECT_EQ(s->Process(a.data(), 1000, &bytes, &status, 1), 0u);
  EXPECT_EQ(status, kStreamPending);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(s->Process(b.data(), 1000, nullptr, nullptr, 2), 0u);
  EXPECT_EQ(s->GetStatus() & McpxStream::kStatusFreePacket, 0u);
  EXPECT_EQ(s->GetStatus() & McpxStream::kStatusPlaying, McpxStream::kStatusPlaying);
  EXPECT_EQ(s->Process(c.data(), 1000, nullptr, nullptr, 3), kStreamNoFreePacket);
}

// A segment holds at most 65535 sample frames. 300000 bytes at 4 bytes a frame are 75000 frames,
// which split into 65535 and 9465, and the second segment starts 65535 * 4 = 262140 bytes after
// the first.
TEST_F(McpxStreamTest, ALongPacketFillsTwoSegmentsOfSslAAndCompletesWhenMixedThrough) {
  auto s = Make(4, 2, 4);
  std::vector<std::int16_t> samples(150000, 0);
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i] = 1000;  // left
  std::uint32_t status = 0, bytes = 0;
  ASSERT_EQ(s->Process(samples.data(), 300000, &bytes, &status, 7), 0u);
  queue.ReplayInto(tee);
  const unsigned v = s->HardwareVoice();
  const vp::VpVoiceRecord& r = Record(*s);
  // The low byte counts the segments and bits 12 and up give the list number. Voice v owns lists
  // 2v (A) and 2v + 1 (B), and with 16 entries per list, list A starts at entry 32v.
  EXPECT_EQ(r.ssl_a, 2u | (2 * v) << 12);
  EXPECT_EQ(r.ssl_b & 0xFF, 0u);
  EXPECT_EQ(front.SslLengthWord(32 * v) & 0xFFFF, 65535u);
  EXPECT_EQ(front.SslLengthWord(32 * v + 1) & 0xFFFF, 9465u);
  EXPECT_EQ(front.SslOffsetWord(32 * v + 1) - front.SslOffsetWord(32 * v), 262140u);
  EXPECT_EQ(front.SslLengthWord(32 * v) >> 16, 0x1u | 1 << 2 | 1 << 7);  // 16-bit, 2 channels, stereo
  EXPECT_TRUE(r.active);
  EXPECT_FALSE(r.paused);

  Mix(2343, {s.get()});  // 74976 of 75000 samples
  EXPECT_EQ(status, kStreamPending);
  // The left channel through slot 0 at the 2D voice's 6 dB of headroom (384 / 64 dB).
  EXPECT_EQ(mixbins[0], (std::int64_t{engine.Gain(384)} * 1000 * 256) >> 15);
  // The remaining 24 samples need one more frame of 32, and only then are the status and the full
  // size written.
  Mix(1, {s.get()});
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(bytes, 300000u);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].context, 7u);
  EXPECT_EQ(s->GetStatus(), McpxStream::kStatusFreePacket | McpxStream::kStatusPaused | McpxStream::kStatusStarved);
  EXPECT_EQ(map.MappingCount(), 0u);
}

// Each packet holds 500 samples. The first goes to list A and the second to list B, and the third
// has to wait until A is used up, although the stream has room for eight packets.
TEST_F(McpxStreamTest, PacketsAlternateBetweenTheListsAndTheThirdWaits) {
  auto s = Make(8);
  std::vector<std::uint8_t> p1(1000), p2(1000), p3(1000), p4(1000);
  std::uint32_t st[4] = {};
  s->Process(p1.data(), 1000, nullptr, &st[0], 1);
  s->Process(p2.data(), 1000, nullptr, &st[1], 2);
  s->Process(p3.data(), 1000, nullptr, &st[2], 3);
  queue.ReplayInto(tee);
  const unsigned v = s->HardwareVoice();
  EXPECT_EQ(Record(*s).ssl_a & 0xFF, 1u);
  EXPECT_EQ(Record(*s).ssl_b, 1u | (2 * v + 1) << 12);
  EXPECT_EQ(Record(*s).on_count, 1u);
  Mix(10, {s.get()});  // 320 of 500 samples
  EXPECT_EQ(st[0], kStreamPending);
  s->Process(p4.data(), 1000, nullptr, &st[3], 4);
  // 16 frames are 512 samples, past the 500 of packet 1 but well inside packet 2, so exactly one
  // completion is expected.
  Mix(6, {s.get()});  // SSL A used up: packet 1 done, packets 3 and 4 refill it
  EXPECT_EQ(st[0], 0u);
  EXPECT_EQ(st[1], kStreamPending);
  EXPECT_EQ(Record(*s).ssl_a & 0xFF, 2u);
  ASSERT_EQ(done.size(), 1u);
  Mix(64, {s.get()});
  EXPECT_EQ(done.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(done[i].context, i + 1);
  EXPECT_EQ(Record(*s).on_count, 1u);  // one start, played without a gap
}

// Pause mode 2 before the data places the packet but holds the voice paused and counts it in the
// driver's sync start count. CommitStarts releases the held voices together and brings the count
// back to 0.
TEST_F(McpxStreamTest, SynchronizedStartsGoOutInOneBatchByVoiceOrder) {
  auto a = Make(2), b = Make(2), c = Make(2);
  std::vector<std::uint8_t> data(1000);
  for (McpxStream* s : {a.get(), b.get(), c.get()}) {
    s->Pause(2);
    s->Process(data.data(), 1000, nullptr, nullptr, 0);
  }
  EXPECT_EQ(driver.SyncStartCount(), 3);
  queue.ReplayInto(tee);
  tee.Take();
  for (McpxStream* s : {a.get(), b.get(), c.get()}) EXPECT_TRUE(Record(*s).paused);
  McpxStream::CommitStarts(driver.SyncStartCount(), {c.get(), a.get(), b.get()});
  EXPECT_EQ(driver.SyncStartCount(), 0);
  queue.ReplayInto(tee);
  const unsigned va = a->HardwareVoice(), vb = b->HardwareVoice(), vc = c->HardwareVoice();
  // The streams were passed as c, a, b, yet the starts go out as a, b, c inside a single locked
  // frame.
  EXPECT_EQ(tee.Take(), (Writes{{0x2F8, va}, {0x2FC, 1}, {0x140, va}, {0x140, vb}, {0x140, vc}, {0x2FC, 0}}));
  for (McpxStream* s : {a.get(), b.get(), c.get()}) {
    EXPECT_FALSE(Record(*s).paused);
    EXPECT_EQ(s->GetStatus() & McpxStream::kStatusPlaying, McpxStream::kStatusPlaying);
  }
  std::int32_t zero = 0;
  McpxStream::CommitStarts(zero, {a.get()});  // nothing held: no writes
  queue.ReplayInto(tee);
  EXPECT_TRUE(tee.Take().empty());
}

// The 100 samples are used up within 4 frames, leaving the stream starved. Discontinuity then
// releases the voice without waiting, and the stream goes on reporting itself as playing until the
// release time has passed.
TEST_F(McpxStreamTest, DiscontinuityOnAnIdleStreamStopsItAndFlushesAfterTheRelease) {
  auto s = Make(2);
  std::vector<std::uint8_t> data(200);
  s->Process(data.data(), 200, nullptr, nullptr, 1);
  Mix(4, {s.get()});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(s->GetStatus() & McpxStream::kStatusStarved);
  tee.Take();
  s->Discontinuity();
  queue.ReplayInto(tee);
  EXPECT_EQ(tee.Take().back(), std::make_pair(0x128u, s->HardwareVoice()));
  EXPECT_FALSE(Record(*s).active);
  EXPECT_EQ(s->GetStatus(), McpxStream::kStatusFreePacket | McpxStream::kStatusPlaying);  // releasing
  // The release began with the clock at 0 and lasts 5000000 units: one unit earlier the stream is
  // still stopping, and at the limit it is flushed.
  now = 4999999;
  Mix(1, {s.get()});
  EXPECT_TRUE(s->Flags() & McpxStream::kStopping);
  now = 5000000;
  Mix(1, {s.get()});
  EXPECT_EQ(s->Flags(), McpxStream::kAlways);
  EXPECT_EQ(s->GetStatus(), McpxStream::kStatusFreePacket);
  // New data starts the voice again.
  s->Process(data.data(), 200, nullptr, nullptr, 2);
  queue.ReplayInto(tee);
  EXPECT_EQ(Record(*s).on_count, 2u);
  EXPECT_EQ(yields, 0);
}

// After 64 of the first packet's 500 samples, all three packets are still pending. Flush(0)
// finishes them as aborted before it returns, and afterwards three new packets fit again.
TEST_F(McpxStreamTest, FlushNowAbortsEveryPendingPacketAndFreesTheSlots) {
  auto s = Make(3);
  std::vector<std::uint8_t> data(3000);
  std::uint32_t st[3] = {}, bytes[3] = {};
  for (std::uint32_t i = 0; i < 3; ++i) s->Process(data.data() + 1000 * i, 1000, &bytes[i], &st[i], 10 + i);
  Mix(2, {s.get()});
  s->Flush(0);
  ASSERT_EQ(done.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(st[i], kStreamAborted);
    // An aborted packet still reports its full size, even if little or none of it was mixed.
    EXPECT_EQ(bytes[i], 1000u);
    EXPECT_EQ(done[i].status, kStreamAborted);
  }
  EXPECT_EQ(done[0].context, 10u);
  EXPECT_GT(yields, 0);  // waited for the voice's release, letting the audio side run
  EXPECT_EQ(map.MappingCount(), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->Process(data.data(), 1000, nullptr, nullptr, 0), 0u);
}

// With 4-byte blocks, 3 bytes make no block and 1002 bytes make 250. The empty packet completes at
// the first servicing, and the stray bytes must not hold back the packet behind them.
TEST_F(McpxStreamTest, TailsSmallerThanABlockDoNotBlockTheStream) {
  auto s = Make(4, 2, 4);
  std::vector<std::uint8_t> data(4000);
  std::uint32_t st[3] = {};
  s->Process(data.data(), 3, nullptr, &st[0], 1);        // not one whole block
  s->Process(data.data(), 1002, nullptr, &st[1], 2);     // 250 frames and 2 stray bytes
  s->Process(data.data() + 2000, 400, nullptr, &st[2], 3);
  Mix(1, {s.get()});
  EXPECT_EQ(st[0], 0u);
  ASSERT_EQ(done.size(), 1u);
  Mix(30, {s.get()});
  EXPECT_EQ(st[1], 0u);
  EXPECT_EQ(st[2], 0u);
  EXPECT_EQ(done.size(), 3u);
}

// A packet with nothing to play could finish at once, but it has to wait for those queued before
// it. After 32 of packet 1's 100 frames, packet 2 is therefore still pending.
TEST_F(McpxStreamTest, PacketsWithoutAWholeBlockCompleteInQueueOrder) {
  auto s = Make(6, 2, 4);
  std::vector<std::uint8_t> data(4000);
  std::uint32_t st[4] = {};
  s->Process(data.data(), 400, nullptr, &st[0], 1);  // armed alone on SSL A
  s->Process(data.data(), 2, nullptr, &st[1], 2);    // behind a packet in flight
  s->Process(data.data(), 400, nullptr, &st[2], 3);  // armed on SSL B
  s->Process(data.data(), 3, nullptr, &st[3], 4);    // behind the packet on SSL B
  Mix(1, {s.get()});
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(st[1], kStreamPending);
  Mix(60, {s.get()});
  ASSERT_EQ(done.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(done[i].context, i + 1);
    EXPECT_EQ(st[i], 0u);
  }
}

TEST_F(McpxStreamTest, PausingAStartedStreamPausesItsVoice) {
  auto s = Make(2);
  std::vector<std::uint8_t> data(2000);
  s->Process(data.data(), 2000, nullptr, nullptr, 1);
  s->Pause(1);
  queue.ReplayInto(tee);
  EXPECT_TRUE(Record(*s).paused);
  EXPECT_EQ(s->GetStatus() & McpxStream::kStatusPaused, McpxStream::kStatusPaused);
  s->Pause(0);
  queue.ReplayInto(tee);
  EXPECT_FALSE(Record(*s).paused);
  // Held before the start: nothing is placed until mode 0.
  auto held = Make(2);
  // Unlike mode 2, mode 3 keeps the packet off the segment lists, so the segment count stays 0
  // until Pause(0) places it.
  held->Pause(3);
  held->Process(data.data(), 2000, nullptr, nullptr, 1);
  queue.ReplayInto(tee);
  EXPECT_EQ(Record(*held).ssl_a & 0xFF, 0u);
  held->Pause(0);
  queue.ReplayInto(tee);
  EXPECT_EQ(Record(*held).ssl_a & 0xFF, 1u);
}

}  // namespace
