// ffprobe's own XMV demuxer reads every kind of movie our writer makes; what it finds must
// match what the writer was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/fixtures/AdpcmEncoder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"

namespace {

using namespace zov::fixtures;

// Collects only what the command writes to standard output, in chunks of up to 4096 bytes. The
// exit status is dropped, and a pipe that fails to open gives an empty string, so callers judge
// success by the text alone.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

struct Movie {
  std::string name;
  std::uint32_t width, height;
  std::vector<XmvTrack> tracks;
  std::vector<XmvPacket> packets;
};

// One frame writer serves the whole movie, while each packet gets its own frames and one audio
// buffer per track, in track order. Packets alternate between two and three frames, so three
// packets hold 2 + 3 + 2 = 7.
Movie MakeMovie(const std::string& name, std::uint32_t width, std::uint32_t height, std::vector<XmvTrack> tracks,
                int packetCount) {
  XmvCodecSection section;
  XmvFrameWriter writer(section, width, height, 1 << 6);
  // Partly covered macroblocks count as whole ones: 40x24 gives 3 x 2 = 6.
  const std::uint32_t mbs = ((width + 15) / 16) * ((height + 15) / 16);
  Movie movie{name, width, height, tracks, {}};
  for (int p = 0; p < packetCount; ++p) {
    XmvPacket packet;
    packet.hasParameters = p == 0;
    packet.parameters = 1 << 6;
    for (int f = 0; f < 2 + p % 2; ++f) {
      std::vector<XmvMacroblock> blocks(mbs);
      for (auto& mb : blocks)
        for (int b = 0; b < 6; ++b) mb.blocks[b].dc = 30 + 20 * f + 5 * p;
      packet.frames.push_back({writer.Intra({}, blocks), 33});
    }
    // Matches the 33 given to each frame above: 66 for two frames, 99 for three.
    packet.audioMs = 33 * static_cast<std::uint32_t>(packet.frames.size());
    for (const XmvTrack& t : tracks) {
      if (t.tag == 0x69) {
        AdpcmEncoder encoder(t.channels);
        std::vector<std::int16_t> samples(64 * t.channels * 3);
        // The arithmetic is unsigned, so values under 10000 wrap and the cast turns them negative:
        // i = 0 gives -10000, i = 11 gives 10747 - 10000 = 747.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i * 977) % 20000 - 10000);
        packet.audio.push_back(encoder.Encode(samples));
      } else {
        // The size grows with the packet number, so audio packets differ in length: 16-bit stereo
        // takes 4 x 800 = 3200 bytes in packet 0 and 4 x 848 = 3392 in packet 1.
        std::vector<std::uint8_t> pcm(t.channels * 2 * (800 + 48 * p));
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7);
        packet.audio.push_back(pcm);
      }
    }
    movie.packets.push_back(packet);
  }
  return movie;
}

TEST(XmvFfprobeTest, FfprobeReadsEveryFixtureMovieAsWritten) {
  // The shell prints the tool's path when it finds one, so no output means there is nothing to
  // run.
  if (Shell("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
  TempDir dir;
  const std::vector<Movie> movies = {
      MakeMovie("silent", 64, 48, {}, 3),
      MakeMovie("pcm", 32, 32, {XmvTrack{1, 2, 48000, 16, 0}}, 4),
      MakeMovie("six", 48, 32, {XmvTrack{1, 2, 48000, 16, 1}, XmvTrack{1, 2, 48000, 16, 0}, XmvTrack{1, 2, 48000, 16, 0}}, 2),
      MakeMovie("adpcm", 40, 24, {XmvTrack{0x69, 2, 44100, 4, 0}}, 3),
  };
  for (const Movie& m : movies) {
    SCOPED_TRACE(m.name);
    const auto path = dir / (m.name + ".xmv");
    WriteFile(path, XmvWriter(m.width, m.height, m.tracks).Build(m.packets));
    const std::string streams = Shell("ffprobe -v error -show_entries stream=index,codec_type,width,height,channels,sample_rate -of compact " + path.string());
    std::ostringstream video;
    video << "width=" << m.width << "|height=" << m.height;
    EXPECT_NE(streams.find(video.str()), std::string::npos) << streams;
    int audioStreams = 0;
    // Stepping one past each match keeps find from returning the same one for ever.
    for (std::size_t at = 0; (at = streams.find("codec_type=audio", at)) != std::string::npos; ++at) ++audioStreams;
    EXPECT_EQ(audioStreams, static_cast<int>(m.tracks.size())) << streams;

    const std::string packets = Shell("ffprobe -v error -show_entries packet=stream_index,size -of csv=p=0 " + path.string());
    std::map<int, int> count;
    std::map<int, std::uint64_t> bytes;
    std::istringstream lines(packets);
    std::string line;
    while (std::getline(lines, line)) {
      int stream = 0;
      unsigned long long size = 0;
      // Lines that do not start with two numbers, such as blank ones, are passed over.
      if (std::sscanf(line.c_str(), "%d,%llu", &stream, &size) == 2) {
        ++count[stream];
        bytes[stream] += size;
      }
    }
    int frames = 0;
    for (const XmvPacket& p : m.packets) frames += static_cast<int>(p.frames.size());
    // Stream 0 is the video, with one ffprobe packet expected per frame.
    EXPECT_EQ(count[0], frames) << packets;
    for (std::size_t t = 0; t < m.tracks.size(); ++t) {
      std::uint64_t written = 0;
      for (const XmvPacket& p : m.packets) written += p.audio[t].size();
      // Track t is stream t + 1. Only byte totals are compared, so the demuxer may cut the audio
      // into pieces of another size.
      EXPECT_EQ(bytes[static_cast<int>(t) + 1], written) << "track " << t;
    }
  }
}

}  // namespace
