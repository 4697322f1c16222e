// ffmpeg decodes the sound of our fixture movies on its own; what our decoder hands to its
// streams, decoded as the voice processor decodes it, must be the same sound. (ffmpeg's video
// decoder has code tables of its own and cannot read frames made with the fixture codec
// section; pictures are not compared here.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/vp/VpVoiceEngine.h"
#include "movies/xmv/XmvDecoder.h"
#include "tests/fixtures/AdpcmEncoder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"
#include "tests/movies/xmv/XmvTestPlatform.h"

namespace xmv {
namespace {

using namespace xmv::testing;
using namespace zov::fixtures;

constexpr std::uint32_t kFfmpegSize = 32;

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Interleaved 16-bit sound of `frames` frames: a tone per channel, with some noise so that
// ADPCM steps move both ways.
std::vector<std::int16_t> Sound(unsigned channels, std::size_t frames, std::size_t offset) {
  std::vector<std::int16_t> s(frames * channels);
  std::uint32_t noise = 12345 + static_cast<std::uint32_t>(offset);
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      const double t = static_cast<double>(offset + i) / (300.0 + 170.0 * c);
      s[i * channels + c] = static_cast<std::int16_t>(9000 * std::sin(6.2831853 * t) + static_cast<int>(noise >> 22) - 512);
    }
  return s;
}

struct Track {
  XmvTrack format;
  std::vector<std::uint8_t> written;  // every packet's bytes of the track, in order
};

std::vector<std::uint8_t> MakeMovie(std::vector<Track>& tracks, int packetCount) {
  XmvCodecSection section;
  XmvFrameWriter writer(section, kFfmpegSize, kFfmpegSize, 1 << 6);
  std::vector<AdpcmEncoder> encoders;
  std::vector<XmvTrack> formats;
  for (const Track& t : tracks) {
    encoders.emplace_back(t.format.channels);
    formats.push_back(t.format);
  }
  std::vector<XmvPacket> packets;
  std::vector<std::size_t> offsets(tracks.size(), 0);
  for (int p = 0; p < packetCount; ++p) {
    XmvPacket packet;
    packet.hasParameters = p == 0;
    packet.parameters = 1 << 6;
    for (int f = 0; f < 3; ++f) {
      std::vector<XmvMacroblock> mbs(4);
      for (auto& mb : mbs)
        for (int b = 0; b < 6; ++b) mb.blocks[b].dc = 40 + 10 * (3 * p + f);
      packet.frames.push_back({writer.Intra({}, mbs), 33});
    }
    packet.audioMs = 99;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const XmvTrack& format = tracks[t].format;
      // Packets of unequal length; ADPCM in whole 64-frame blocks.
      std::size_t frames = format.rate * 99 / 1000 + 37 * static_cast<std::size_t>(p);
      if (format.tag == 0x69) frames = (frames + 63) / 64 * 64;
      const std::vector<std::int16_t> sound = Sound(format.channels, frames, offsets[t]);
      offsets[t] += frames;
      std::vector<std::uint8_t> bytes;
      if (format.tag == 0x69) {
        bytes = encoders[t].Encode(sound);
      } else {
        bytes.resize(sound.size() * 2);
        std::memcpy(bytes.data(), sound.data(), bytes.size());
      }
      tracks[t].written.insert(tracks[t].written.end(), bytes.begin(), bytes.end());
      packet.audio.push_back(bytes);
    }
    packets.push_back(packet);
  }
  return XmvWriter(kFfmpegSize, kFfmpegSize, formats).Build(packets);
}

// Plays the movie to its end on the fake platform with every track enabled; returns what
// each track's stream was given.
std::vector<std::vector<std::uint8_t>> Submitted(const std::vector<std::uint8_t>& file, std::size_t tracks) {
  MemoryFeed feed(file);
  FakePlatform platform;
  const std::vector<std::uint8_t> section = XmvCodecSection().Copy();
  const std::vector<std::uint8_t> header = feed.Header();
  std::unique_ptr<XmvDecoder> decoder;
  EXPECT_EQ(XmvDecoder::Create(0, header.data(), header.size(), &section, &platform, feed.Getter(), feed.Requester(),
                               decoder),
            0);
  std::vector<FakeStream*> streams;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    XmvAudioStream* stream = nullptr;
    EXPECT_EQ(decoder->EnableAudioStream(t, 1, nullptr, &stream), 0);
    streams.push_back(static_cast<FakeStream*>(stream));
    streams.back()->keepBytes = true;
  }
  // Each packet's sound completes when the play time reaches its audio clock, as if played.
  platform.completeOnPump = false;
  MemorySurface surface(kFfmpegSize, kFfmpegSize);
  int status = 0;
  for (int call = 0; call < 2000 && status != XmvDecoder::kStatusEnded; ++call) {
    platform.Advance(1);
    EXPECT_EQ(decoder->GetNextFrame(&surface, &status, nullptr), 0);
    EXPECT_NE(status, XmvDecoder::kStatusFailed);
    if (!streams[0]->pending.empty() && streams[0]->pending.front().context <= decoder->GetPlayTime())
      for (FakeStream* s : streams) s->CompleteFirst(platform.time);
  }
  EXPECT_EQ(status, XmvDecoder::kStatusEnded);
  std::vector<std::vector<std::uint8_t>> result;
  for (FakeStream* s : streams) result.push_back(s->received);
  return result;
}

std::vector<std::int16_t> Samples(const std::vector<unsigned char>& bytes) {
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST(XmvFfmpegTest, FfmpegDecodesTheSoundOurDecoderPlays) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  std::vector<Track> tracks = {{XmvTrack{1, 2, 48000, 16, 0}, {}},
                               {XmvTrack{0x69, 2, 44100, 4, 0}, {}},
                               {XmvTrack{0x69, 1, 22050, 4, 0}, {}}};
  const std::vector<std::uint8_t> file = MakeMovie(tracks, 5);
  WriteFile(dir / "movie.xmv", std::vector<unsigned char>(file.begin(), file.end()));
  const std::vector<std::vector<std::uint8_t>> ours = Submitted(file, tracks.size());
  ASSERT_EQ(ours.size(), tracks.size());

  for (std::size_t t = 0; t < tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    const XmvTrack& format = tracks[t].format;
    // Our decoder hands the streams exactly the track's bytes.
    ASSERT_EQ(ours[t], tracks[t].written);
    const std::string raw = (dir / ("track" + std::to_string(t) + ".raw")).string();
    const std::string command = "ffmpeg -nostdin -v error -y -i " + (dir / "movie.xmv").string() + " -map 0:a:" +
                                std::to_string(t) + " -f s16le -c:a pcm_s16le " + raw;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::int16_t> theirs = Samples(ReadFileBytes(raw));
    const unsigned channels = format.channels;

    if (format.tag == 1) {
      EXPECT_EQ(theirs, Samples(std::vector<unsigned char>(ours[t].begin(), ours[t].end())));
      continue;
    }
    // Xbox ADPCM: the voice processor plays the header sample and 63 codes of each block's
    // channel; ffmpeg decodes all 64 codes, one sample more per block. Where both decode,
    // the header samples agree exactly and the rest within the two decoders' rounding.
    const std::size_t blockBytes = 36 * channels, blocks = ours[t].size() / blockBytes;
    ASSERT_EQ(theirs.size(), blocks * 65 * channels);
    std::vector<std::uint32_t> words(ours[t].size() / 4);
    std::memcpy(words.data(), ours[t].data(), words.size() * 4);
    int largest = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      std::vector<std::int16_t> decoded(64 * channels);
      for (unsigned c = 0; c < channels; ++c)
        zov::audio::vp::DecodeAdpcmBlock(words.data() + b * 9 * channels + c, decoded.data() + c, channels);
      for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::int16_t their = theirs[b * 65 * channels + i];
        if (i < channels) {
          ASSERT_EQ(their, decoded[i]) << "block " << b;  // the header sample
        }
        largest = std::max(largest, std::abs(their - decoded[i]));
      }
    }
    EXPECT_LE(largest, 64);
    RecordProperty("largest_difference_track" + std::to_string(t), largest);
  }
}

}  // namespace
}  // namespace xmv
