/*
 * Builds small movies in memory and plays them through XmvDecoder on a fake platform, so that each
 * test sets the field counter, the clock and the moment audio completes. Packets makes the frames
 * and sound, XmvWriter turns them into a file, and DecoderRig creates a decoder over that file and
 * steps it one GetNextFrame call at a time. Flat pictures with a luma of their own per frame, and
 * audio bytes of their own per track, let the tests tell what was shown or submitted. The clock
 * starts only on an even field, so tests either advance to field 2 or set it before the first
 * step.
 */
#include "movies/xmv/XmvDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"
#include "tests/movies/xmv/XmvTestPlatform.h"

namespace xmv {
namespace {

using namespace xmv::testing;
using zov::fixtures::XmvCodecSection;
using zov::fixtures::XmvFrame;
using zov::fixtures::XmvFrameWriter;
using zov::fixtures::XmvMacroblock;
using zov::fixtures::XmvPacket;
using zov::fixtures::XmvTrack;
using zov::fixtures::XmvWriter;

// A 32 by 32 picture holds four 16 by 16 macroblocks, which is why Packets fills vectors of four;
// a change here must change that count too.
constexpr std::uint32_t kSize = 32;

// Frame k of a test movie is flat with luma 20 + 10 k, so the surface tells which frame it shows.
int FrameLuma(int k) { return 20 + 10 * k; }

// Gives one packet per entry of framesPerPacket. The frame number k runs on across packets, so {3,
// 3, 2} yields frames 0 to 7 with lumas 20 to 90, and frame k falls due at k * deltaMs.
std::vector<XmvPacket> Packets(const XmvCodecSection& section, const std::vector<int>& framesPerPacket,
                               std::size_t tracks, std::uint32_t audioBytes = 64, std::uint32_t deltaMs = 33) {
  XmvFrameWriter writer(section, kSize, kSize, 1 << 6);
  std::vector<XmvPacket> packets;
  int k = 0;
  for (std::size_t p = 0; p < framesPerPacket.size(); ++p) {
    XmvPacket packet;
    packet.hasParameters = p == 0;
    // Must equal the value given to the frame writer above, since the frames are encoded under it.
    // Only the first packet carries it; later ones leave hasParameters false.
    packet.parameters = 1 << 6;
    for (int f = 0; f < framesPerPacket[p]; ++f, ++k) {
      std::vector<XmvMacroblock> mbs(4);
      // The first four blocks of a macroblock are luma and the other two chroma; 128 is neutral
      // chroma, so only the luma differs between frames.
      for (auto& mb : mbs)
        for (int b = 0; b < 6; ++b) mb.blocks[b].dc = b < 4 ? FrameLuma(k) : 128;
      // The first frame of the movie has no delay before it, which puts frame 0 at time 0 rather
      // than at 33 ms.
      packet.frames.push_back({writer.Intra({}, mbs), k == 0 ? 0u : deltaMs});
    }
    // Sound length follows the picture: two frames at 33 ms make 66 ms. The byte count is set
    // separately and need not match that length.
    packet.audioMs = static_cast<std::uint32_t>(framesPerPacket[p]) * deltaMs;
    // Track t is filled with the byte t + 1, so a submitted buffer shows which track it came from.
    for (std::size_t t = 0; t < tracks; ++t) packet.audio.push_back(std::vector<std::uint8_t>(audioBytes, std::uint8_t(t + 1)));
    packets.push_back(packet);
  }
  return packets;
}

// Owns all that a decoder is given. Member order matters: section is copied from fixture, and
// decoder is declared after section, platform, feed and surface so that it is destroyed before
// them. The constructor only stores Create's result, so a test must check it before stepping if
// creation could fail.
struct DecoderRig {
  explicit DecoderRig(const std::vector<std::uint8_t>& file, std::uint32_t flags = 0) : feed(file) {
    const std::vector<std::uint8_t> header = feed.Header();
    result = XmvDecoder::Create(flags, header.data(), header.size(), &section, &platform, feed.Getter(),
                                feed.Requester(), decoder);
  }
  // One call; returns the status and records the luma of a new frame.
  int Step(std::int32_t* result = nullptr) {
    // Starts at -1 so that a call which leaves the status unwritten cannot pass for status 0.
    int status = -1;
    const std::int32_t r = decoder->GetNextFrame(&surface, &status, &frameTime);
    // The parameter hides the member of the same name, which keeps the result of Create.
    if (result != nullptr) *result = r;
    if (status == XmvDecoder::kStatusFrame) shown.push_back(surface.Luma(0, 0));
    return status;
  }

  XmvCodecSection fixture;
  std::vector<std::uint8_t> section = fixture.Copy();
  FakePlatform platform;
  MemoryFeed feed;
  MemorySurface surface{kSize, kSize};
  std::unique_ptr<XmvDecoder> decoder;
  std::int32_t result = 0;
  std::uint32_t frameTime = 0;
  std::vector<int> shown;
};

// Turns a frame time into whole fields since the start. The field period is 1093360 in units of
// 1/65536 ms, about 16.68 ms. For 33 ms the sum is 2162688 + 65535 = 2228223, and the division
// truncates to field 2. The 64-bit product keeps times of 65536 ms and more from overflowing.
std::uint64_t Due(std::uint32_t ms) { return (std::uint64_t{ms} * 65536 + 0xFFFF) / 1093360; }

// Starts from a setup that works and spoils one input at a time, so each refusal has a single
// cause.
TEST(XmvDecoderTest, CreateChecksCodecTimerAndHeader) {
  XmvCodecSection fixture;
  const std::vector<std::uint8_t> file = XmvWriter(kSize, kSize).Build(Packets(fixture, {1}, 0));
  {
    DecoderRig rig(file);
    EXPECT_EQ(rig.result, 0);
    EXPECT_EQ(rig.decoder->FramePeriod(), 1093360u);
    const XmvInfo info = rig.decoder->GetInfo();
    EXPECT_EQ(info.width, kSize);
    EXPECT_EQ(info.height, kSize);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(info.audioTrackCount, 0u);
  }
  // Takes the header by value and uses a new feed and decoder per call, so no attempt leaves state
  // behind for the next.
  auto create = [&](std::vector<std::uint8_t> header, const std::vector<std::uint8_t>* section, FakePlatform& p) {
    MemoryFeed feed(file);
    std::unique_ptr<XmvDecoder> decoder;
    return XmvDecoder::Create(0, header.data(), header.size(), section, &p, feed.Getter(), feed.Requester(), decoder);
  };
  MemoryFeed feed(file);
  const std::vector<std::uint8_t> header = feed.Header(), empty;
  const std::vector<std::uint8_t> section = fixture.Copy();
  FakePlatform platform;
  // A reported rate of 0 must give the same field period as 60.
  for (std::uint32_t rate : {0u, 60u}) {
    platform.rate = rate;
    MemoryFeed f(file);
    std::unique_ptr<XmvDecoder> decoder;
    ASSERT_EQ(XmvDecoder::Create(0, header.data(), header.size(), &section, &platform, f.Getter(), f.Requester(), decoder), 0);
    EXPECT_EQ(decoder->FramePeriod(), 1093360u);
  }
  platform.rate = 50;
  EXPECT_EQ(create(header, &section, platform), 0);
  platform.frequency = 999;
  EXPECT_EQ(create(header, &section, platform), static_cast<std::int32_t>(kXmvCannotSetUp));
  // Set back above the refused 999, so that the timer is not what makes the following cases fail.
  platform.frequency = 1000;
  EXPECT_EQ(create(header, &empty, platform), static_cast<std::int32_t>(kXmvCannotSetUp));
  std::vector<std::uint8_t> bad = header;
  std::memset(bad.data() + 20, 0, 4);
  EXPECT_EQ(create(bad, &section, platform), static_cast<std::int32_t>(kXmvCannotSetUp));
  // Restores the good width; otherwise the zero from the case before would cause this refusal as
  // well.
  bad = header;
  bad[32] = 0x90;  // 400 tracks: the table would run past the 4096-byte header
  bad[33] = 0x01;
  EXPECT_EQ(create(bad, &section, platform), static_cast<std::int32_t>(kXmvCannotSetUp));
  bad = header;
  bad[21] = 0x20;  // 8192 wide
  EXPECT_EQ(create(bad, &section, platform), static_cast<std::int32_t>(kXmvCannotSetUp));
}

TEST(XmvDecoderTest, SilentMoviePlaysOnTheFieldClockFromAnEvenField) {
  XmvCodecSection fixture;
  DecoderRig rig(XmvWriter(kSize, kSize).Build(Packets(fixture, {3, 3, 2}, 0)));
  ASSERT_EQ(rig.result, 0);
  // Field 1 is odd: nothing starts. Field 2 starts the clock; its first frame waits.
  EXPECT_EQ(rig.Step(), 0);
  EXPECT_EQ(rig.decoder->GetPlayTime(), 0u);
  rig.platform.Advance(1);
  EXPECT_EQ(rig.Step(), 0);
  EXPECT_EQ(rig.platform.starts, 1);
  const std::uint32_t startField = rig.platform.field;
  std::vector<std::uint32_t> shownAt;
  int status = 0;
  // The last of the eight frames is due at 231 ms, field 13, so 60 calls leave ample room while a
  // decoder that never ends still stops the loop.
  for (int call = 0; call < 60 && status != XmvDecoder::kStatusEnded; ++call) {
    rig.platform.Advance(1);
    status = rig.Step();
    if (status == XmvDecoder::kStatusFrame) shownAt.push_back(rig.platform.field - startField);
  }
  ASSERT_EQ(status, XmvDecoder::kStatusEnded);
  // Without audio the end comes once the last frame has been shown.
  ASSERT_EQ(rig.shown.size(), 8u);
  // Due(0) is 0, but the call that starts the clock shows nothing, so the expected field is raised
  // to 1 for frame 0.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(rig.shown[k], FrameLuma(k));
    // Each frame shows on the first field at or after its time (frame 0 one field after the start).
    EXPECT_EQ(shownAt[k], std::max<std::uint64_t>(1, Due(33 * k))) << k;
  }
  EXPECT_EQ(rig.decoder->AudioOffset(), 0u);
  EXPECT_GT(rig.decoder->GetPlayTime(), 0u);
  // Flags 0: the end is final and nothing more is read.
  const int gets = rig.feed.gets, requests = rig.feed.requests;
  for (int call = 0; call < 5; ++call) {
    rig.platform.Advance(1);
    EXPECT_EQ(rig.Step(), XmvDecoder::kStatusEnded);
  }
  EXPECT_EQ(rig.feed.gets, gets);
  EXPECT_EQ(rig.feed.requests, requests);
}

// Asked for no picture, the movie still ends: its last frame's time is enough.
TEST(XmvDecoderTest, AMovieDecodedWithoutAPictureEnds) {
  XmvCodecSection fixture;
  DecoderRig rig(XmvWriter(kSize, kSize).Build(Packets(fixture, {3, 3}, 0)));
  ASSERT_EQ(rig.result, 0);
  int status = 0, calls = 0;
  for (; calls < 60 && status != XmvDecoder::kStatusEnded; ++calls) {
    rig.platform.Advance(1);
    ASSERT_EQ(rig.decoder->GetNextFrame(nullptr, &status, nullptr), 0);
  }
  EXPECT_EQ(status, XmvDecoder::kStatusEnded);
  // The last of six frames is number 5, at 165 ms, and Due(165) is 10878975 / 1093360 = 9. The
  // count includes the call that reported the end.
  EXPECT_GE(static_cast<std::uint64_t>(calls), Due(33 * 5));  // not before the last frame is due
}

TEST(XmvDecoderTest, AFrameOvertakenByItsSuccessorIsDropped) {
  XmvCodecSection fixture;
  DecoderRig rig(XmvWriter(kSize, kSize).Build(Packets(fixture, {6}, 0)));
  // An even field lets the very next step start the clock, without a waiting call first.
  rig.platform.field = 2;
  rig.Step();  // starts at field 2
  for (int i = 0; i < 3; ++i) {
    rig.platform.Advance(1);
    rig.Step();  // frames 0 and 1 show; frame 2 is current but not yet due at elapsed 3
  }
  rig.platform.Advance(4);  // elapsed 7: frame 3 (due 6) is due too
  rig.Step();
  // Frame 2, luma 40, is missing: it came due while no call was made between elapsed 3 and 7.
  EXPECT_EQ(rig.shown, (std::vector<int>{FrameLuma(0), FrameLuma(1), FrameLuma(3)}));
}

// Flags 1 on track 0 lets one call open tracks 0 to 2, while track 3 stays closed until it is
// asked for by its own number.
TEST(XmvDecoderTest, ThreeStereoTracksAreEnabledByOneCall) {
  XmvCodecSection fixture;
  std::vector<XmvTrack> tracks(4);
  tracks[0].flags = 1;
  tracks[1].flags = 2;
  tracks[3].tag = 0x69;
  tracks[3].bits = 4;
  tracks[3].flags = 1;
  DecoderRig rig(XmvWriter(kSize, kSize, tracks).Build(Packets(fixture, {2}, 4)));
  ASSERT_EQ(rig.result, 0);
  EXPECT_EQ(rig.decoder->EnableAudioStream(0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(rig.platform.streams.size(), 3u);
  for (std::uint32_t t = 0; t < 3; ++t) EXPECT_NE(rig.decoder->GetAudioStream(t), nullptr);
  EXPECT_EQ(rig.decoder->GetAudioStream(3), nullptr);
  // PCM format bytes, and track 1's mix-bin entry from the codec section (flags 2).
  const std::vector<std::uint8_t> pcm = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 0, 0};
  // The bytes follow WAVEFORMATEX, little-endian: tag 1, 2 channels, 0xBB80 = 48000 Hz, 0x2EE00 =
  // 192000 bytes a second, 4 bytes a frame, 16 bits, no extra bytes.
  EXPECT_EQ(rig.platform.streams[0]->desc.format, pcm);
  EXPECT_EQ(rig.platform.streams[0]->desc.kind, 2u);
  EXPECT_EQ(rig.platform.streams[1]->desc.mixBins, rig.section.data() + 0x85D8 + 16);
  // Flags 1 on the last track: only that track; an ADPCM format; the out pointer gets it.
  XmvAudioStream* out = nullptr;
  EXPECT_EQ(rig.decoder->EnableAudioStream(3, 0, nullptr, &out), 0);
  ASSERT_EQ(rig.platform.streams.size(), 4u);
  EXPECT_EQ(out, rig.platform.streams[3]);
  // A stereo block takes 72 bytes and holds 64 frames, so the byte rate is 48000 / 64 * 72 = 54000
  // = 0xD2F0. The last four bytes are the extra size, 2, and the 64 frames per block.
  const std::vector<std::uint8_t> adpcm = {0x69, 0, 2, 0, 0x80, 0xBB, 0, 0, 0xF0, 0xD2, 0, 0, 72, 0, 4, 0, 2, 0, 64, 0};
  EXPECT_EQ(rig.platform.streams[3]->desc.format, adpcm);
  EXPECT_EQ(rig.decoder->EnableAudioStream(4, 0, nullptr, nullptr), static_cast<std::int32_t>(kXmvBadArgument));
  // Track 1 already has a stream from the first call. A refused second request must leave it with
  // none rather than with the old one.
  rig.platform.refuseStreams = true;
  EXPECT_EQ(rig.decoder->EnableAudioStream(1, 7, nullptr, nullptr), static_cast<std::int32_t>(kXmvFailure));
  EXPECT_EQ(rig.decoder->GetAudioStream(1), nullptr);
}

TEST(XmvDecoderTest, AudioIsHeldForAJointStartAndTheEndWaitsForIt) {
  XmvCodecSection fixture;
  std::vector<XmvTrack> tracks(2);
  DecoderRig rig(XmvWriter(kSize, kSize, tracks).Build(Packets(fixture, {2, 2}, 2, 128)));
  ASSERT_EQ(rig.decoder->EnableAudioStream(1, 0, nullptr, nullptr), 0);
  // The platform lists streams in the order they were opened, so index 0 is track 1 here.
  FakeStream* stream = rig.platform.streams.at(0);
  // Keeps submitted packets pending until CompleteAll, which lets the test choose when the sound
  // finishes.
  rig.platform.completeOnPump = false;
  rig.platform.field = 2;
  rig.Step();
  EXPECT_EQ(stream->pauses, std::vector<std::uint32_t>{2});
  EXPECT_EQ(rig.platform.starts, 1);
  ASSERT_EQ(stream->pending.size(), 1u);
  EXPECT_EQ(stream->pending[0].bytes, 128u);
  EXPECT_EQ(stream->pending[0].data[0], 2);  // track 1's bytes
  EXPECT_EQ(stream->pending[0].context, 66u);  // the audio clock after the packet
  // The packet completes 100 ms after the start: the audio runs 34 ms late.
  rig.platform.time += 100 * 1000;
  stream->CompleteAll(rig.platform.time);
  // The packet's clock is 66 ms and it finished 100 ms after the start: 100 - 66 = 34.
  EXPECT_EQ(rig.decoder->AudioOffset(), 34u);
  // Play to the last frame without completing the second packet: no end.
  int status = 0;
  // Forty fields are about 667 ms, far beyond the last frame at 99 ms, so only the pending sound
  // can be holding back the end.
  for (int call = 0; call < 40; ++call) {
    rig.platform.Advance(1);
    status = rig.Step();
    ASSERT_NE(status, XmvDecoder::kStatusEnded);
    ASSERT_NE(status, XmvDecoder::kStatusFailed);
  }
  EXPECT_EQ(stream->submittedBytes, 256u);
  stream->CompleteAll(rig.platform.time);
  for (int call = 0; call < 5 && status != XmvDecoder::kStatusEnded; ++call) {
    rig.platform.Advance(1);
    status = rig.Step();
  }
  EXPECT_EQ(status, XmvDecoder::kStatusEnded);
  EXPECT_GE(stream->discontinuities, 1);
}

TEST(XmvDecoderTest, NegativeResultsEndTheCallWithStatus3) {
  XmvCodecSection fixture;
  const std::vector<std::uint8_t> file = XmvWriter(kSize, kSize, {XmvTrack{}}).Build(Packets(fixture, {2, 2}, 1));
  {
    DecoderRig rig(file);
    // Set after the rig is built, so Create is over and the error reaches GetNextFrame.
    rig.feed.getterResult = -5;
    std::int32_t result = 0;
    EXPECT_EQ(rig.Step(&result), XmvDecoder::kStatusFailed);
    EXPECT_EQ(result, -5);
  }
  {
    DecoderRig rig(file);
    rig.decoder->EnableAudioStream(0, 0, nullptr, nullptr);
    rig.platform.streams[0]->processResult = -7;
    std::int32_t result = 0;
    EXPECT_EQ(rig.Step(&result), XmvDecoder::kStatusFailed);
    EXPECT_EQ(result, -7);
  }
  {
    DecoderRig rig(file);
    // On an odd field the step would not try to start the clock, and startResult would never be
    // seen.
    rig.platform.field = 2;
    rig.platform.startResult = -9;
    std::int32_t result = 0;
    EXPECT_EQ(rig.Step(&result), XmvDecoder::kStatusFailed);
    EXPECT_EQ(result, -9);
  }
}

TEST(XmvDecoderTest, DamagedPacketsFailInsteadOfReadingBeyondThem) {
  XmvCodecSection fixture;
  XmvWriter writer(kSize, kSize, {XmvTrack{}});
  const std::vector<std::uint8_t> good = writer.Build(Packets(fixture, {2, 2}, 1));
  const std::uint32_t first = writer.HeaderSize();  // the first packet
  // Overwrites one 32-bit word in a copy of the good file, so each case carries just its own
  // damage.
  auto patch = [&](std::uint32_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> file = good;
    std::memcpy(file.data() + offset, &value, 4);
    return file;
  };
  std::uint32_t word1;
  // This word packs two values: the low 23 bits are the audio offset and the next eight the frame
  // count. The cases mask out one of them and keep the rest; 0x807FFFFF clears bits 23 to 30
  // before 200 is put there.
  std::memcpy(&word1, good.data() + first + 4, 4);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  const Case cases[] = {
      {"audio offset beyond the packet", patch(first + 4, (word1 & ~0x7FFFFFu) | 0x7FFFFF)},
      {"track size beyond the packet", patch(first + 12, 0x100000)},
      {"more frames than the packet holds", patch(first + 4, (word1 & 0x807FFFFF) | (200u << 23))},
      {"frame size beyond the packet", patch(first + 20, 0x1FFFF)},
      {"first read shorter than the header", patch(4, 8)},
  };
  for (const Case& c : cases) {
    DecoderRig rig(c.file);
    ASSERT_EQ(rig.result, 0) << c.what;
    rig.decoder->EnableAudioStream(0, 0, nullptr, nullptr);
    rig.platform.completeOnPump = false;
    int status = 0;
    std::int32_t result = 0;
    // The damage need not surface on the first call, so the loop allows twenty.
    for (int call = 0; call < 20 && status != XmvDecoder::kStatusFailed; ++call) {
      rig.platform.Advance(1);
      status = rig.Step(&result);
    }
    EXPECT_EQ(status, XmvDecoder::kStatusFailed) << c.what;
    EXPECT_EQ(result, static_cast<std::int32_t>(kXmvFailure)) << c.what;
  }
}

TEST(XmvDecoderTest, StopAudioStreamsFlushesWaitsAndGivesUpAfterASecond) {
  XmvCodecSection fixture;
  DecoderRig rig(XmvWriter(kSize, kSize, std::vector<XmvTrack>(2)).Build(Packets(fixture, {1}, 2)));
  rig.decoder->EnableAudioStream(0, 1, nullptr, nullptr);
  rig.decoder->EnableAudioStream(1, 1, nullptr, nullptr);
  FakeStream* quick = rig.platform.streams[0];
  FakeStream* stuck = rig.platform.streams[1];
  quick->statusBits = stuck->statusBits = XmvAudioStream::kPlaying;
  quick->stopAfter = 4;
  EXPECT_EQ(rig.decoder->GetAudioStream(1), stuck);
  EXPECT_EQ(quick->flushFlags.size(), 0u);
  rig.decoder->StopAudioStreams();
  // The waits run one after the other: quick costs three sleeps before it is seen stopped, and
  // stuck, which never stops, uses up the full limit of 1000.
  EXPECT_EQ(rig.platform.sleeps, 3 + 1000);
  EXPECT_EQ(rig.decoder->GetAudioStream(0), nullptr);
  EXPECT_EQ(rig.decoder->GetAudioStream(1), nullptr);
}

}  // namespace
}  // namespace xmv
